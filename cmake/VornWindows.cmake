# The Windows x64 build (cross-compiled with cmake/toolchains/mingw-w64-x86_64.cmake): the codec and
# image libraries the framework links, the VST3 module's exports and version resource, and the
# test programs `make windows-test` runs under Wine. Included from VornJuce.cmake and
# VornPlugin.cmake only when CMAKE_SYSTEM_NAME is Windows.

include_guard(GLOBAL)

enable_language(RC)

# Static Windows builds of Debian's FLAC, Ogg Vorbis, libpng and libjpeg-turbo, made by
# cmake/windows/build-third-party.sh, and Debian's MinGW zlib.
set(VORN_WINDOWS_PREFIX "${CMAKE_BINARY_DIR}/third-party/prefix" CACHE PATH
    "Where cmake/windows/build-third-party.sh installed the Windows codec and image libraries")
set(VORN_WINDOWS_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

# _vorn_windows_static_library(<var> <name>): finds lib<name>.a, the static archive only.
function(_vorn_windows_static_library var name)
    find_library(${var} NAMES "lib${name}.a" PATHS "${VORN_WINDOWS_PREFIX}/lib" "/usr/x86_64-w64-mingw32/lib"
                 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${var})
        message(FATAL_ERROR "lib${name}.a not found: run cmake/windows/build-third-party.sh ${CMAKE_BINARY_DIR} "
                            "(make windows does) and install libz-mingw-w64-dev")
    endif()
endfunction()

# The codecs, in the order a static link needs: each archive before the ones it calls.
add_library(vorn_windows_codecs INTERFACE)
foreach(_name FLAC vorbisenc vorbisfile vorbis ogg png16 jpeg z)
    _vorn_windows_static_library(VORN_WINDOWS_LIB_${_name} ${_name})
    target_link_libraries(vorn_windows_codecs INTERFACE "${VORN_WINDOWS_LIB_${_name}}")
endforeach()
target_include_directories(vorn_windows_codecs SYSTEM INTERFACE "${VORN_WINDOWS_PREFIX}/include")
# FLAC's headers declare its functions as DLL imports unless told the library is static.
target_compile_definitions(vorn_windows_codecs INTERFACE FLAC__NO_DLL)

# vorn_windows_plugin(<target>): the Windows side of vorn_add_plugin for <target>_VST3.
function(vorn_windows_plugin target)
    # Exports: ours and JUCE's InitDll/ExitDll, not the wrapper's renamed factory.
    get_target_property(_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER _wrapper_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    get_property(_wrapper_options SOURCE "${_wrapper_sources}" TARGET_DIRECTORY ${target}_VST3
        PROPERTY COMPILE_OPTIONS)
    set(_no_export "${VORN_WINDOWS_SOURCE_ROOT}/cmake/windows/vst3-wrapper-no-export.h")
    if(NOT "-include${_no_export}" IN_LIST _wrapper_options)
        set_property(SOURCE "${_wrapper_sources}" TARGET_DIRECTORY ${target}_VST3 APPEND
            PROPERTY COMPILE_OPTIONS "-include${_no_export}")
    endif()
    target_sources(${target}_VST3 PRIVATE "${VORN_WINDOWS_SOURCE_ROOT}/cmake/vst3-exports.def")

    # The version resource, written by the framework's own tool from the plug-in's info file.
    get_target_property(_generated ${target} JUCE_GENERATED_SOURCES_DIRECTORY)
    get_target_property(_info ${target} JUCE_INFO_FILE)
    set(_rc "${_generated}/${target}_VST3_resources.rc")
    add_custom_command(OUTPUT "${_rc}"
        COMMAND juce::juceaide rcfile "${_info}" "${_rc}"
        DEPENDS "${_info}"
        VERBATIM)
    target_sources(${target}_VST3 PRIVATE "${_rc}")
endfunction()
