# Places one sample file of a start directory the way a user's own copy is kept safe:
#   cmake -DSAMPLE=<source> -DTARGET=<the user's file> -DPRISTINE=<the build's record of the sample> -P PlaceSample.cmake
#   cmake -DLINK=<relative link target> -DTARGET=<the link> -DPRISTINE=<record> -P PlaceSample.cmake
# The first build places the file (or link) and records what it placed. Later builds update the file only
# while it is still what the build placed; a file the user changed is kept, and a file or link the user
# removed stays removed (the record says it was placed once). The newest sample is always in PRISTINE.
cmake_minimum_required(VERSION 3.25)

function(place_sample_file)
  if(NOT EXISTS "${PRISTINE}")
    # First placing. A file already there (from a build folder older than the record) is the user's.
    if(NOT EXISTS "${TARGET}")
      file(COPY_FILE "${SAMPLE}" "${TARGET}")
    else()
      file(SHA256 "${TARGET}" placed)
      file(SHA256 "${SAMPLE}" sample)
      if(NOT placed STREQUAL sample)
        message(STATUS "Start directory: keeping your ${TARGET}; the sample is ${PRISTINE}")
      endif()
    endif()
  elseif(EXISTS "${TARGET}")
    file(SHA256 "${TARGET}" placed)
    file(SHA256 "${PRISTINE}" recorded)
    if(placed STREQUAL recorded)
      file(COPY_FILE "${SAMPLE}" "${TARGET}" ONLY_IF_DIFFERENT)
    else()
      file(SHA256 "${SAMPLE}" sample)
      if(NOT placed STREQUAL sample)
        message(STATUS "Start directory: keeping your ${TARGET}; the new sample is ${PRISTINE}")
      endif()
    endif()
  endif()
  get_filename_component(record_folder "${PRISTINE}" DIRECTORY)
  file(MAKE_DIRECTORY "${record_folder}")
  file(COPY_FILE "${SAMPLE}" "${PRISTINE}")
endfunction()

function(place_sample_link)
  if(NOT EXISTS "${PRISTINE}" AND NOT IS_SYMLINK "${TARGET}" AND NOT EXISTS "${TARGET}")
    file(CREATE_LINK "${LINK}" "${TARGET}" SYMBOLIC)
  endif()
  get_filename_component(record_folder "${PRISTINE}" DIRECTORY)
  file(MAKE_DIRECTORY "${record_folder}")
  file(WRITE "${PRISTINE}" "${LINK}\n")
endfunction()

get_filename_component(target_folder "${TARGET}" DIRECTORY)
file(MAKE_DIRECTORY "${target_folder}")
if(DEFINED LINK)
  place_sample_link()
else()
  place_sample_file()
endif()
