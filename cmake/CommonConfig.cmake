# One place for the compile settings every target shares.
add_library(tallyvane_common INTERFACE)
target_compile_features(tallyvane_common INTERFACE cxx_std_20)
target_compile_options(tallyvane_common INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_compile_definitions(tallyvane_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS
    TALLYVANE_VERSION="${PROJECT_VERSION}")

option(TALLYVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TALLYVANE_SANITIZE)
    target_compile_options(tallyvane_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(tallyvane_common INTERFACE -fsanitize=address,undefined)
endif()

option(TALLYVANE_TSAN "Build with ThreadSanitizer" OFF)
if(TALLYVANE_TSAN)
    target_compile_options(tallyvane_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tallyvane_common INTERFACE -fsanitize=thread)
endif()

option(TALLYVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TALLYVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TALLYVANE_FUZZ needs clang: CXX=clang++")
    endif()
    target_compile_options(tallyvane_common INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(tallyvane_common INTERFACE -fsanitize=address,undefined)
endif()
