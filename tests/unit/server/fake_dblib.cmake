# Stand-in client libraries for the binding layer's unit tests: fake_dblib.c built with
# the Sybase library's exports and with the Microsoft library's (FAKE_MICROSOFT),
# variant_dblib.c, and bare_library.c, a library with none of them (unit and end-to-end
# tests).
foreach(flavour sybase microsoft)
  add_library(fake-dblib-${flavour} SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_dblib.c)
  set_target_properties(fake-dblib-${flavour} PROPERTIES
      C_VISIBILITY_PRESET hidden
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/test)
  if(flavour STREQUAL microsoft)
    target_compile_definitions(fake-dblib-${flavour} PRIVATE FAKE_MICROSOFT)
  endif()
endforeach()
# variant_dblib.c: FreeTDS's conversions and date crack but for one datatype or field (the
# tests of the conversion probe and of the log dates' route).
add_library(variant-dblib SHARED ${CMAKE_CURRENT_LIST_DIR}/variant_dblib.c)
set_target_properties(variant-dblib PROPERTIES
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/test)
target_compile_definitions(variant-dblib PRIVATE TESSAROK_FREETDS_LIBRARY="${FREETDS_SYBDB_LIBRARY}")
target_link_libraries(variant-dblib PRIVATE ${CMAKE_DL_LIBS})
add_library(bare-library SHARED ${CMAKE_CURRENT_LIST_DIR}/bare_library.c)
set_target_properties(bare-library PROPERTIES
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/test)
foreach(kind unit e2e)
  if(TARGET ${kind}-tests)
    add_dependencies(${kind}-tests bare-library)
    target_compile_definitions(${kind}-tests PRIVATE TESSAROK_BARE_LIBRARY="$<TARGET_FILE:bare-library>")
  endif()
endforeach()
if(TARGET unit-tests)
  add_dependencies(unit-tests fake-dblib-sybase fake-dblib-microsoft variant-dblib)
  target_compile_definitions(unit-tests PRIVATE
      TESSAROK_FAKE_SYBDB="$<TARGET_FILE:fake-dblib-sybase>"
      TESSAROK_FAKE_NTWDB="$<TARGET_FILE:fake-dblib-microsoft>"
      TESSAROK_VARIANT_DBLIB="$<TARGET_FILE:variant-dblib>")
endif()
