# Which products of the suite this build makes into plug-in modules, and what each is called.
#
# VORN_PRODUCTS is a list of product IDs ("51;9", "51 9" or "51,9") or "all". Every module's
# identity (name, codes, categories, LV2 URI) comes from the catalog itself: a small program built
# from the catalog's plain C++ sources prints it at configure time (cmake/PrintModuleIdentities.cpp),
# so nothing here repeats a product name or code.
#
# After include(): VORN_BUILT_PRODUCTS lists the chosen IDs in ascending order, and
# vorn_module_identity(<id> <prefix>) sets <prefix>_NAME, _SYMBOL, _CODE, _CATEGORY (a CMake
# list), _LV2_URI, _INSTRUMENT and _FAMILY (Dynamics, Colour, Time or Instrument) in the caller's
# scope.

include_guard(GLOBAL)

set(VORN_PRODUCTS "51" CACHE STRING "Products to build as plug-in modules: a list of IDs, or all")

set(_vorn_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_vorn_identity_sources
    "${_vorn_root}/core/ProductCatalog.cpp"
    "${_vorn_root}/core/ColourCatalog.cpp"
    "${_vorn_root}/core/DynamicsCatalog.cpp"
    "${_vorn_root}/core/TimeCatalog.cpp"
    "${_vorn_root}/core/InstrumentCatalog.cpp"
    "${_vorn_root}/core/ModuleIdentity.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PrintModuleIdentities.cpp")
file(GLOB _vorn_identity_headers "${_vorn_root}/core/*Catalog*.h" "${_vorn_root}/core/ModuleIdentity.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vorn_identity_sources} ${_vorn_identity_headers})

# The program runs on the build machine, so a cross build compiles it with the native compiler.
if(CMAKE_CROSSCOMPILING)
    find_program(VORN_NATIVE_CXX NAMES c++ g++ clang++ REQUIRED)
else()
    set(VORN_NATIVE_CXX "${CMAKE_CXX_COMPILER}")
endif()

# Rebuilt only when a source changed: reconfiguring stays quick.
set(_vorn_identity_stamp "")
foreach(_source IN LISTS _vorn_identity_sources _vorn_identity_headers)
    file(SHA256 "${_source}" _hash)
    string(APPEND _vorn_identity_stamp "${_hash}\n")
endforeach()
set(_vorn_identity_dir "${CMAKE_BINARY_DIR}/module-identities")
set(_vorn_identity_table "${_vorn_identity_dir}/identities.txt")
set(_vorn_identity_stamp_file "${_vorn_identity_dir}/sources.sha256")
set(_vorn_previous_stamp "")
if(EXISTS "${_vorn_identity_stamp_file}" AND EXISTS "${_vorn_identity_table}")
    file(READ "${_vorn_identity_stamp_file}" _vorn_previous_stamp)
endif()
if(NOT _vorn_previous_stamp STREQUAL _vorn_identity_stamp)
    file(MAKE_DIRECTORY "${_vorn_identity_dir}")
    set(_program "${_vorn_identity_dir}/print-module-identities")
    execute_process(
        COMMAND "${VORN_NATIVE_CXX}" -std=c++17 -O1 "-I${_vorn_root}" ${_vorn_identity_sources} -o "${_program}"
        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Could not build the module identity printer:\n${_out}")
    endif()
    execute_process(COMMAND "${_program}" RESULT_VARIABLE _result OUTPUT_FILE "${_vorn_identity_table}")
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "The module identity printer failed (${_result})")
    endif()
    file(WRITE "${_vorn_identity_stamp_file}" "${_vorn_identity_stamp}")
endif()

file(STRINGS "${_vorn_identity_table}" _vorn_identity_lines)
set(_vorn_catalog_ids "")
foreach(_line IN LISTS _vorn_identity_lines)
    string(REPLACE "\t" ";" _fields "${_line}")
    list(LENGTH _fields _count)
    if(NOT _count EQUAL 8)
        message(FATAL_ERROR "Unexpected module identity line: ${_line}")
    endif()
    list(GET _fields 0 _id)
    list(APPEND _vorn_catalog_ids ${_id})
    set_property(GLOBAL PROPERTY VORN_IDENTITY_${_id} "${_fields}")
endforeach()

function(vorn_module_identity id prefix)
    get_property(_fields GLOBAL PROPERTY VORN_IDENTITY_${id})
    if(NOT _fields)
        message(FATAL_ERROR "Product ${id} is not in the catalog")
    endif()
    list(GET _fields 1 _name)
    list(GET _fields 2 _symbol)
    list(GET _fields 3 _code)
    list(GET _fields 4 _category)
    list(GET _fields 5 _uri)
    list(GET _fields 6 _instrument)
    list(GET _fields 7 _family)
    string(REPLACE "|" ";" _category "${_category}")
    set(${prefix}_NAME "${_name}" PARENT_SCOPE)
    set(${prefix}_SYMBOL "${_symbol}" PARENT_SCOPE)
    set(${prefix}_CODE "${_code}" PARENT_SCOPE)
    set(${prefix}_CATEGORY "${_category}" PARENT_SCOPE)
    set(${prefix}_LV2_URI "${_uri}" PARENT_SCOPE)
    set(${prefix}_INSTRUMENT ${_instrument} PARENT_SCOPE)
    set(${prefix}_FAMILY ${_family} PARENT_SCOPE)
endfunction()

# The requested list, checked against the catalog.
string(STRIP "${VORN_PRODUCTS}" _requested)
string(REGEX REPLACE "[ ,]+" ";" _requested "${_requested}")
if(_requested STREQUAL "all")
    set(_requested ${_vorn_catalog_ids})
endif()
set(VORN_BUILT_PRODUCTS "")
foreach(_id IN LISTS _requested)
    set(_given "${_id}")
    if(_id MATCHES "^[0-9]+$")
        math(EXPR _id "${_id}") # "09" and "9" are the same product
    endif()
    if(NOT _id IN_LIST _vorn_catalog_ids)
        message(FATAL_ERROR "VORN_PRODUCTS: '${_given}' is not a product ID of the catalog (or use all)")
    endif()
    list(APPEND VORN_BUILT_PRODUCTS ${_id})
endforeach()
list(REMOVE_DUPLICATES VORN_BUILT_PRODUCTS)
list(SORT VORN_BUILT_PRODUCTS COMPARE NATURAL)
if(NOT VORN_BUILT_PRODUCTS)
    message(FATAL_ERROR "VORN_PRODUCTS names no product")
endif()
