# One of the two programs: its table declarations (plain data shared with the
# store tool), its units (one per window, Unit*.cpp) in a library that the
# tests drive, and the executable with the start-up in main.cpp, carrying
# the program's icon (desktop/icons/png/<name>/) as the window icon.
function(clinic_program name)
  add_library(${name}_decl STATIC ${name}_tables.cpp)
  target_link_libraries(${name}_decl PUBLIC clinic_store)

  file(GLOB units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Unit*.cpp)
  add_library(${name}_lib STATIC ${units})
  target_link_libraries(${name}_lib PUBLIC clinic_print clinic_ui clinic_data ${name}_decl)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)

  find_package(Qt6 REQUIRED COMPONENTS Core)
  file(GLOB icons ${CMAKE_SOURCE_DIR}/desktop/icons/png/${name}/*.png)
  qt_add_resources(${name} ${name}_icon PREFIX /program-icon
                   BASE ${CMAKE_SOURCE_DIR}/desktop/icons/png/${name} FILES ${icons})
endfunction()
