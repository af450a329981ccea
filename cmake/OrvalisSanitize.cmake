# Sanitizer and fuzzing builds. Included before any target exists, so that every library,
# test and program of the tree is built the same way:
#   -DORVALIS_SANITIZE="address;undefined"   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DORVALIS_SANITIZE=thread                ThreadSanitizer
#   -DORVALIS_FUZZ=ON (with clang++)         libFuzzer targets of fuzz/, with ASan + UBSan
# Any report ends the program with a failure: UBSan does not recover, and the runtime
# options the tests run with (ORVALIS_SANITIZER_ENV, below) halt on the first error.
set(ORVALIS_SANITIZE "" CACHE STRING
    "Sanitizers applied to every target: empty, address;undefined, or thread")
option(ORVALIS_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)

set(ORVALIS_SANITIZER_ENV "")
set(_orvalis_sanitizers ${ORVALIS_SANITIZE})
if(ORVALIS_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVALIS_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
    endif()
    list(APPEND _orvalis_sanitizers address undefined)
    list(REMOVE_DUPLICATES _orvalis_sanitizers)
    # Coverage feedback for our own code; the fuzz programs add libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(_orvalis_sanitizers)
    if("thread" IN_LIST _orvalis_sanitizers AND "address" IN_LIST _orvalis_sanitizers)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    foreach(s IN LISTS _orvalis_sanitizers)
        if(NOT s MATCHES "^(address|undefined|thread|leak)$")
            message(FATAL_ERROR "ORVALIS_SANITIZE: unknown sanitizer '${s}'")
        endif()
    endforeach()
    list(JOIN _orvalis_sanitizers "," _orvalis_fsanitize)
    add_compile_options(-fsanitize=${_orvalis_fsanitize} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${_orvalis_fsanitize})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's flow analysis is confused by the sanitizers' instrumentation and warns about
        # std::optional members it then thinks uninitialised; the plain build keeps the check.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    if("undefined" IN_LIST _orvalis_sanitizers)
        # Every UB report is fatal, so it fails the test that hit it.
        add_compile_options(-fno-sanitize-recover=all)
    endif()

    # Runtime options for the tests (tests/CMakeLists.txt adds them to every test's
    # ENVIRONMENT); each suppression in tests/sanitizers/ says why it is there.
    set(_supp ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    if("address" IN_LIST _orvalis_sanitizers)
        list(APPEND ORVALIS_SANITIZER_ENV
            "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
            "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0:die_after_fork=0")
    endif()
    if("undefined" IN_LIST _orvalis_sanitizers)
        list(APPEND ORVALIS_SANITIZER_ENV
            "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1")
    endif()
    if("thread" IN_LIST _orvalis_sanitizers)
        # die_after_fork=0: tests start the ffmpeg tool through QProcess to make their
        # fixtures, and the child only execs.
        list(APPEND ORVALIS_SANITIZER_ENV
            "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${_supp}/tsan.supp:print_suppressions=0:die_after_fork=0")
    endif()
endif()
