# Names that begin with an underscore and a capital letter belong to the compiler and the
# standard library: none of ours may take that form (the system's own macros are allowed).
# Run as: cmake -DROOT=<source folder> -P check_reserved_names.cmake
cmake_minimum_required(VERSION 3.16)
set(allowed _WIN32 _WIN64 _MSC_VER _GNU_SOURCE _POSIX_C_SOURCE _FILE_OFFSET_BITS)
# Every folder of the source tree, so that none is left out; build folders (they hold a
# CMakeCache.txt) and hidden ones are not ours.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(sources "")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${ROOT}/${entry} AND NOT entry MATCHES "^[.]"
       AND NOT EXISTS ${ROOT}/${entry}/CMakeCache.txt)
        file(GLOB_RECURSE found ${ROOT}/${entry}/*.cpp ${ROOT}/${entry}/*.h)
        list(APPEND sources ${found})
    endif()
endforeach()
set(found "")
foreach(source IN LISTS sources)
    file(READ ${source} text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])_[A-Z][A-Za-z0-9_]*" names "${text}")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "^[^_]" "" name "${name}")
        if(NOT name IN_LIST allowed)
            file(RELATIVE_PATH shown ${ROOT} ${source})
            list(APPEND found "${shown}: ${name}")
        endif()
    endforeach()
endforeach()
if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "Reserved names:\n  ${shown}")
endif()
