# Warnings for our own targets only; JUCE's sources are compiled without them.
add_library(vorn_warnings INTERFACE)
target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(VORN_WERROR)
    target_compile_options(vorn_warnings INTERFACE -Werror)
endif()
