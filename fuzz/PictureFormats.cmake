# Fuzz targets of the picture format decoders. With VAVAVEZO_FUZZ (clang's
# libFuzzer) each is a fuzzing program; otherwise each is linked with a small
# replay driver. Either way a test replays the target's seed corpus in
# fuzz/corpus/<corpus>, so the sanitizer build runs it too.
function(vv_picture_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;LABEL" "LIBS" ${ARGN})
  if(VAVAVEZO_FUZZ)
    add_executable(${name} ${name}.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${name}.cpp PictureFuzzReplay.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(VAVAVEZO_TESTS)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS ${F_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

if(TARGET vv_formats)
  vv_picture_fuzz_target(BmpFuzz CORPUS bmp LABEL core LIBS vv_platform_core)
  vv_picture_fuzz_target(IconFuzz CORPUS ico LABEL core LIBS vv_formats)
  vv_picture_fuzz_target(JpegFuzz CORPUS jpeg LABEL core LIBS vv_formats)
  vv_picture_fuzz_target(PngFuzz CORPUS png LABEL core LIBS vv_formats)
endif()
if(VAVAVEZO_GUI AND TARGET vv_platform_qt)
  vv_picture_fuzz_target(MetafileFuzz CORPUS metafile LABEL gui LIBS vv_platform_qt)
endif()
