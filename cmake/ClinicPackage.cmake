# The Debian package (cpack -G DEB, run by scripts/package). Its dependencies
# are the shared libraries the three executables link (found by
# dpkg-shlibdeps: Qt 6 Widgets, SQLite, pxlib, ...) and a font with the
# Chinese characters, and libpq5, which the programs load only when a store is
# on a PostgreSQL server (so dpkg-shlibdeps does not see it); the pinyin input
# method is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME clinic)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Clinic office package maintainers <clinic@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clinic office programs: patient records (casebook) and drug stock (drugstock)")
set(CPACK_PACKAGE_DESCRIPTION "casebook keeps the clinic's patients and their visits with the clinical notes,
ultrasound remarks and follow-up dates; drugstock keeps the drugs, suppliers and
customers with the stock-in and stock-out records that keep the stock figures.
clinic-store creates, checks, backs up, restores and exports their stores.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY clinic)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-wqy-microhei, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5, fcitx5-chinese-addons, fcitx5-frontend-qt6")
# The install only copies files: no maintainer scripts, nothing in homes.
include(CPack)
