/*
 * Walks each program folder under the test sources' resources directory and loads its "dialogs"
 * folder. It then reads each file there again as text, finds the template ids and looks each one
 * up, so the callback gets the template that was just loaded. A program's lookups run right after
 * its own folder loads and before the next program's folder, so programs that reuse an id each see
 * their own template.
 */
#include "platform/ui/tests/ProgramTemplates.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace qh::ui::test {
namespace {

std::vector<UINT> TemplateIds(const std::filesystem::path& file) {
  std::vector<UINT> ids;
  std::ifstream in(file);
  // Matches only a line that starts with "DIALOG", decimal digits and a space: "DIALOG 950
  // \"General\" ..." gives 950, and indented CONTROL lines are skipped.
  static const std::regex kDialog(R"(^DIALOG (\d+) )");
  std::smatch found;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, found, kDialog)) ids.push_back(static_cast<UINT>(std::stoul(found[1])));
  return ids;
}

}  // namespace

bool ForEachProgramTemplate(const std::function<void(const ProgramTemplate&)>& each, std::string* error) {
  for (const auto& program : std::filesystem::directory_iterator(QH_TEST_SOURCE_DIR "/resources")) {
    const std::filesystem::path folder = program.path() / "dialogs";
    if (!std::filesystem::is_directory(folder)) continue;
    if (!LoadDialogTemplateFolder(folder.string(), error)) return false;
    for (const auto& file : std::filesystem::directory_iterator(folder))
      for (UINT id : TemplateIds(file.path())) {
        std::optional<DialogTemplate> found = FindDialogTemplate(id);
        if (!found) {
          // With a null `error` the failure is reported only by the false return.
          if (error) *error = file.path().string() + ": template " + std::to_string(id) + " did not load";
          return false;
        }
        each(ProgramTemplate{program.path().filename().string(), file.path().string(), id, *found});
      }
  }
  return true;
}

}  // namespace qh::ui::test
