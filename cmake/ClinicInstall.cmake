# What `cmake --install` puts on a computer: the two programs and the store
# tool in bin/, and in share/ their desktop menu entries, their icons, the
# systemd user units of the evening backup and the README. Installing writes
# nothing into any user's home folder.
include(GNUInstallDirs)
# Installing (and packaging) needs only the programs built, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS casebook drugstock clinic-store RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CLINIC_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/desktop)
foreach(program casebook drugstock)
  install(FILES ${CLINIC_DESKTOP_DIR}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CLINIC_DESKTOP_DIR}/icons/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  file(GLOB pngs ${CLINIC_DESKTOP_DIR}/icons/png/${program}/*.png)
  foreach(png ${pngs})
    get_filename_component(size ${png} NAME_WE)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${program}.png)
  endforeach()
endforeach()

install(FILES ${CLINIC_DESKTOP_DIR}/systemd/clinic-backup.service ${CLINIC_DESKTOP_DIR}/systemd/clinic-backup.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/clinic/systemd)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/clinic)
