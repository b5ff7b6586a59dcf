# The JUCE modules, compiled once into one static library (vorn_juce) that the plug-in modules,
# the command-line tool and the tests all link. The modules are linked PRIVATE so their sources
# land in this library only; their include paths and definitions are re-exported.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_program(PATCH_PROGRAM patch REQUIRED)

# We build against a patched copy of the packaged modules (see cmake/patches): the copy is made
# and patched at configure time, then every module target that the package created is pointed at
# it, so no source of the unpatched tree is compiled.
set(VORN_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce-modules")
file(GLOB VORN_JUCE_PATCHES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/patches/*.patch")
list(SORT VORN_JUCE_PATCHES)
set(_vorn_patch_stamp "${VORN_JUCE_MODULES_DIR}/.vorn-patches")
set(_vorn_patch_ids "${JUCE_MODULES_DIR}")
foreach(_patch IN LISTS VORN_JUCE_PATCHES)
    file(SHA256 "${_patch}" _hash)
    string(APPEND _vorn_patch_ids ";${_hash}")
endforeach()
set(_vorn_existing_ids "")
if(EXISTS "${_vorn_patch_stamp}")
    file(READ "${_vorn_patch_stamp}" _vorn_existing_ids)
endif()
if(NOT _vorn_existing_ids STREQUAL _vorn_patch_ids)
    file(REMOVE_RECURSE "${VORN_JUCE_MODULES_DIR}")
    file(COPY "${JUCE_MODULES_DIR}/" DESTINATION "${VORN_JUCE_MODULES_DIR}")
    foreach(_patch IN LISTS VORN_JUCE_PATCHES)
        execute_process(
            COMMAND "${PATCH_PROGRAM}" -p1 --forward --batch -i "${_patch}"
            WORKING_DIRECTORY "${VORN_JUCE_MODULES_DIR}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${_patch} to the JUCE modules:\n${_out}")
        endif()
    endforeach()
    file(WRITE "${_vorn_patch_stamp}" "${_vorn_patch_ids}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORN_JUCE_PATCHES})

function(_vorn_redirect_target target)
    foreach(_property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_PATH)
        get_target_property(_value ${target} ${_property})
        if(_value)
            string(REPLACE "${JUCE_MODULES_DIR}" "${VORN_JUCE_MODULES_DIR}" _value "${_value}")
            set_property(TARGET ${target} PROPERTY ${_property} "${_value}")
        endif()
    endforeach()
endfunction()

file(GLOB _vorn_module_dirs LIST_DIRECTORIES true RELATIVE "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/juce_*")
foreach(_module IN LISTS _vorn_module_dirs)
    if(TARGET ${_module})
        _vorn_redirect_target(${_module})
    endif()
endforeach()
foreach(_extra juce_vst3_headers juce_lilv_headers juce_ara_headers)
    if(TARGET ${_extra})
        _vorn_redirect_target(${_extra})
    endif()
endforeach()
foreach(_kind VST3 Standalone LV2 Unity VST AU AUv3 AAX utils)
    if(TARGET juce_audio_plugin_client_${_kind})
        _vorn_redirect_target(juce_audio_plugin_client_${_kind})
    endif()
endforeach()

# Debian's JUCE leaves out its bundled codec and image libraries and includes the system headers
# instead, so the system libraries must be linked here.
# A Windows build links static builds of them instead (cmake/VornWindows.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include(VornWindows)
    set(VORN_CODEC_LIBRARIES vorn_windows_codecs)
else()
    pkg_check_modules(VORN_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
        flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
    set(VORN_CODEC_LIBRARIES PkgConfig::VORN_SYSTEM_CODECS)
endif()

add_library(vorn_juce STATIC)

target_link_libraries(vorn_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        ${VORN_CODEC_LIBRARIES})

target_compile_definitions(vorn_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Everything that may end up inside a plug-in module is built with hidden visibility so a host
# that links its own JUCE cannot interpose on the module's symbols.
set_target_properties(vorn_juce PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

target_include_directories(vorn_juce
    INTERFACE $<TARGET_PROPERTY:vorn_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vorn_juce
    INTERFACE $<TARGET_PROPERTY:vorn_juce,COMPILE_DEFINITIONS>)
