# Fuzz targets of the picture format decoders (vv_fuzz_target is defined in
# CMakeLists.txt beside this file).
vv_fuzz_target(BmpFuzz SOURCE BmpFuzz.cpp LIBS vv_platform_core)
vv_fuzz_target(IconFuzz SOURCE IconFuzz.cpp LIBS vv_format_decoders)
vv_fuzz_target(JpegFuzz SOURCE JpegFuzz.cpp LIBS vv_format_decoders)
vv_fuzz_target(PngFuzz SOURCE PngFuzz.cpp LIBS vv_format_decoders)
# Metafiles render through Qt: their corpus runs with the GUI tests.
if(VAVAVEZO_GUI)
  vv_fuzz_target(MetafileFuzz SOURCE MetafileFuzz.cpp LIBS vv_metafile)
  if(VAVAVEZO_TESTS)
    set_tests_properties(MetafileFuzz_corpus PROPERTIES LABELS "gui;fuzz" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endif()
