# One static library per folder, or two where a core part links no widget: the folder's
# core/ and ui/ hold their files, listed here by path. Each publishes its own headers only:
# a folder of the build tree holds them under their source path
# (include/orvalis_playback_core/playback/core/media_file.h), so the sources write
# #include "playback/core/media_file.h", and a library that includes a header of one it does
# not link fails to compile.
function(orvalis_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "${name}: list its SOURCES")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    # Made anew at each configure, so a header that left the library leaves its folder.
    file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/include/${name})
    orvalis_publish_headers(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Gives the library the include folder of the headers among `files` (paths relative to the
# current source folder); more files may be published later, by a second call. Links where
# the system allows them, copies elsewhere (configure_file copies again when one changes).
function(orvalis_publish_headers name)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${name})
    foreach(file IN LISTS ARGN)
        if(NOT file MATCHES "\\.h$")
            continue()
        endif()
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        set(published ${root}/${folder}/${file})
        if(CMAKE_HOST_WIN32)
            configure_file(${source} ${published} COPYONLY)
        else()
            get_filename_component(parent ${published} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${source} ${published} SYMBOLIC)
        endif()
    endforeach()
    get_target_property(published_dirs ${name} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT root IN_LIST published_dirs)
        target_include_directories(${name} PUBLIC ${root})
    endif()
endfunction()

# Marks a core library: the configuration fails when it reaches Qt Gui, Widgets or
# Multimedia, directly or through the libraries it links. The check runs once every target
# exists (orvalis_check_core_libraries, at the end of the top-level CMakeLists.txt).
function(orvalis_check_core target)
    set_property(GLOBAL APPEND PROPERTY ORVALIS_CORE_LIBRARIES ${target})
endfunction()

function(orvalis_check_core_libraries)
    get_property(targets GLOBAL PROPERTY ORVALIS_CORE_LIBRARIES)
    foreach(target IN LISTS targets)
        set(seen "")
        set(queue ${target})
        while(queue)
            list(POP_FRONT queue current)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
            if(current IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${current})
            if(current MATCHES "^Qt6::(Gui|Widgets|Multimedia)$")
                message(FATAL_ERROR "${target} is a core library but links ${current}")
            endif()
            if(NOT TARGET ${current})
                continue()
            endif()
            get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
            if(libs)
                list(APPEND queue ${libs})
            endif()
            get_target_property(type ${current} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(libs ${current} LINK_LIBRARIES)
                if(libs)
                    list(APPEND queue ${libs})
                endif()
            endif()
        endwhile()
    endforeach()
endfunction()
