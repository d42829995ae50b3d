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
