# Names that begin with an underscore and a capital letter belong to the compiler and the
# standard library: none of ours may take that form (the system's own macros are allowed).
# Run as: cmake -DROOT=<source folder> -P check_reserved_names.cmake
cmake_minimum_required(VERSION 3.16)
set(allowed _WIN32 _WIN64 _MSC_VER _GNU_SOURCE _POSIX_C_SOURCE _FILE_OFFSET_BITS)
file(GLOB_RECURSE sources
    ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/appearance/*.cpp ${ROOT}/appearance/*.h
    ${ROOT}/base/*.cpp ${ROOT}/base/*.h
    ${ROOT}/dictation/*.cpp ${ROOT}/dictation/*.h ${ROOT}/pedal/*.cpp ${ROOT}/pedal/*.h
    ${ROOT}/playback/*.cpp ${ROOT}/playback/*.h ${ROOT}/remote/*.cpp ${ROOT}/remote/*.h
    ${ROOT}/settings/*.cpp ${ROOT}/settings/*.h
    ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h
    ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.h)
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
