# The build options of every target of this project, in INTERFACE targets
# linked PRIVATE into each target: nothing is set for a whole folder.
#
# zelm_options: the language standard, warnings that suit the compiler, the
# Qt definitions the code keeps to, and the sanitizers or the fuzzer's
# instrumentation when a build asks for them.
add_library(zelm_options INTERFACE)
target_compile_features(zelm_options INTERFACE cxx_std_20)
set(zelm_gnu_like "$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>,$<CXX_COMPILER_ID:AppleClang>>")
set(zelm_msvc "$<CXX_COMPILER_ID:MSVC>")
target_compile_options(zelm_options INTERFACE
  "$<${zelm_msvc}:/W4;/utf-8;/permissive->"
  "$<${zelm_gnu_like}:-Wall;-Wextra>"
  # Settings are filled by naming the fields set (designated initialisers);
  # the rest keep their defaults on purpose, which GCC 12 still warns of.
  "$<${zelm_gnu_like}:-Wno-missing-field-initializers>"
)
if(ZELM_SANITIZE)
  target_compile_options(zelm_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zelm_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZELM_FUZZ)
  target_compile_options(zelm_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(zelm_options INTERFACE -fsanitize=address,undefined)
endif()

# zelm_program_options: what the program's own code (not its tests, which
# spell their many literals shortly) holds to on top: strings from char
# arrays say their encoding (u"", QStringLiteral, fromUtf8), every connection
# names the object that receives it, and stricter warnings, as errors when
# ZELM_STRICT is on (the README's test command).
add_library(zelm_program_options INTERFACE)
target_link_libraries(zelm_program_options INTERFACE zelm_options)
target_compile_definitions(zelm_program_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
if(ZELM_STRICT)
  target_compile_options(zelm_program_options INTERFACE
    "$<${zelm_msvc}:/WX>"
    "$<${zelm_gnu_like}:-Wshadow;-Wconversion;-Wsign-conversion;-Wold-style-cast;-Werror>"
  )
endif()
