# The libraries the program loads as it starts: none of those it loads on first use
# (FFmpeg's, PulseAudio's client, ALSA's), and no Qt Multimedia (nor Qt Network, which it
# brings) where the output plays through PulseAudio. Each of them would delay every start.
# Run as: cmake -DPROGRAM=<executable> -DLAZY=<regex> -P check_program_libraries.cmake
cmake_minimum_required(VERSION 3.16)
find_program(LDD ldd)
if(NOT LDD)
    message(FATAL_ERROR "ldd is missing")
endif()
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "[^\n\t ]*(${LAZY})[^\n\t ]*" found "${loaded}")
if(found)
    list(REMOVE_DUPLICATES found)
    message(FATAL_ERROR "loaded at start: ${found}")
endif()
