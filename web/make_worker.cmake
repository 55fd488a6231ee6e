# Writes the service worker: its version is a digest of every file of the site
# it keeps, so any change to one of them makes a new version.
#   cmake -DSITE=dir -DTEMPLATE=sw.js -DFILES=a,b,c -P make_worker.cmake
string(REPLACE "," ";" names "${FILES}")
set(digests "")
set(quoted "")
foreach(name IN LISTS names)
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name}:${digest}\n")
  list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
list(JOIN quoted ", " SITE_FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
