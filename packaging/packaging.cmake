# The Debian package of the two programs and their man pages: `cpack` in the build folder
# writes zek_<version>_<arch>.deb there. The programs carry the C++ runtime in themselves,
# so the package depends on the C library alone, as dpkg-shlibdeps finds it.

set(ZEK_PACKAGE_MAINTAINER "zek maintainers <maintainers@users.noreply.c-seed-459d676b.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract and create ZIP archives of the first generation")
set(CPACK_PACKAGE_DESCRIPTION
    "unzek extracts ZIP archives as the DOS programs of 1989 to 1993 wrote them:
stored, shrunk, reduced and imploded entries, with wildcard selection,
overwrite questions, progress and the CRC-32 check. zekpak creates archives
that a DOS machine can read, every file shrunk or stored.

Both keep the DOS programs' texts, questions and exit codes. They are for
collectors of old software and BBS archives, for digital preservation, and
for anyone who must make an archive for a DOS machine.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as dpkg expects them, whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# dpkg-shlibdeps (from dpkg-dev) names the C library's package and the least version the
# programs need; CPack reads the binaries' type with `file` to give it the binaries. Without
# either tool, the package names the C library's package alone.
find_program(ZEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZEK_FILE_COMMAND file)
mark_as_advanced(ZEK_DPKG_SHLIBDEPS ZEK_FILE_COMMAND)
if(ZEK_DPKG_SHLIBDEPS AND ZEK_FILE_COMMAND)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)
