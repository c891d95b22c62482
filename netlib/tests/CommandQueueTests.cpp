// The command queue every socket worker keeps (the HTTP connections, the listener, the audio box's
// TCP client): who owns a block, the bound, the ending command beyond it, and the order of taking.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "netlib/CommandQueue.h"

namespace {

// A block that counts its own end, so a test sees who freed it.
struct Block {
  // A block adds one to *freed when it is destroyed, so a test can count how many blocks were
  // freed by the queue or by the caller.
  Block(int number, bool ends, int* freed) : number(number), ends(ends), freed(freed) {}
  ~Block() { ++*freed; }
  int number;
  bool ends;
  int* freed;
};

class CommandQueueTest : public ::testing::Test {
 protected:
  Block* Make(int number, bool ends = false) { return new Block(number, ends, &freed_); }
  bool Post(Block* block) {
    // The second argument marks the block as the ending command, the one that may go beyond the
    // bound.
    if (queue_.Post(block, block->ends)) return true;
    delete block;  // a refused block stays the caller's
    return false;
  }
  std::vector<int> TakeAll() {
    std::vector<int> numbers;
    std::unique_ptr<Block> taken;
    while (queue_.Take(taken, [](const Block&) { return true; }) >= 0 && taken) numbers.push_back(taken->number);
    return numbers;
  }

  int freed_ = 0;
  CCommandQueue<Block> queue_;
};

TEST_F(CommandQueueTest, NothingIsTakenBeforeTheWorkerOpensIt) {
  // Before Open, both kinds of post are refused, and the helper frees both blocks.
  EXPECT_FALSE(Post(Make(1)));
  EXPECT_FALSE(Post(Make(2, true)));
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_EQ(freed_, 2);
}

TEST_F(CommandQueueTest, ElevenWaitAndOnlyTheEndingCommandGoesBeyond) {
  ASSERT_TRUE(queue_.Open());
  // kMaxQueued is 11, so the twelfth ordinary block is refused.
  for (int number = 1; number <= CCommandQueue<Block>::kMaxQueued; ++number) EXPECT_TRUE(Post(Make(number))) << number;
  EXPECT_FALSE(Post(Make(12)));
  EXPECT_EQ(freed_, 1) << "the refused block was the caller's to free";
  EXPECT_TRUE(Post(Make(13, true))) << "a full queue must not keep the worker from ending";
  EXPECT_EQ(queue_.Count(), 12);
  // A timeout of 0 checks that the wake event is signalled without blocking.
  EXPECT_EQ(WaitForSingleObject(queue_.WakeEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(TakeAll(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}));
  // 12 blocks taken plus the one refused make 13 freed.
  EXPECT_EQ(freed_, 13);
}

TEST_F(CommandQueueTest, ABlockThatMustWaitKeepsItsPlaceWhileALaterOneGoesAhead) {
  ASSERT_TRUE(queue_.Open());
  for (int number : {1, 2, 3}) ASSERT_TRUE(Post(Make(number)));
  ASSERT_TRUE(Post(Make(4, true)));
  std::unique_ptr<Block> taken;
  // The first block the predicate accepts is taken ahead of the others: block 4 goes before 1, 2
  // and 3.
  EXPECT_EQ(queue_.Take(taken, [](const Block& block) { return block.ends; }), 3);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->number, 4);
  // When no block is accepted, taken comes back empty and the queue keeps all its blocks.
  EXPECT_EQ(queue_.Take(taken, [](const Block& block) { return block.number > 10; }), 0);
  EXPECT_FALSE(taken) << "nothing can run now";
  EXPECT_EQ(queue_.Count(), 3);
  EXPECT_EQ(TakeAll(), (std::vector<int>{1, 2, 3}));
}

TEST_F(CommandQueueTest, AClosedQueueFreesWhatItHeldAndRefusesTheRest) {
  ASSERT_TRUE(queue_.Open());
  for (int number : {1, 2}) ASSERT_TRUE(Post(Make(number)));
  // Close frees the blocks it holds; after that, every post is refused.
  queue_.Close();
  EXPECT_EQ(freed_, 2);
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_FALSE(Post(Make(3)));
  EXPECT_FALSE(Post(Make(4, true))) << "not even the ending command: nobody would free it";
  EXPECT_EQ(freed_, 4);
}

TEST(CommandQueue, BlocksStillQueuedAreFreedWithTheQueue) {
  int freed = 0;
  {
    CCommandQueue<Block> queue;
    ASSERT_TRUE(queue.Open());
    ASSERT_TRUE(queue.Post(new Block(1, false, &freed), false));
    ASSERT_TRUE(queue.Post(new Block(2, true, &freed), true));
  }
  EXPECT_EQ(freed, 2);
}

}  // namespace
