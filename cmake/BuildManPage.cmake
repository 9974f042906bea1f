# cmake -DSCDOC=... -DGZIP=... -DSOURCE=page.1.scd -DPAGE=out/page.1 -DVERSION=x.y -P BuildManPage.cmake
# Writes PAGE.gz. Run as a script so that a failing scdoc fails the build step (a shell pipe
# into gzip would hide its status).
set(PROJECT_VERSION ${VERSION})
file(READ ${SOURCE} text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${PAGE}.scd "${text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${PAGE}.scd OUTPUT_FILE ${PAGE}
                ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${error}")
endif()
# -n: no name or time stamp inside, so the same page gives the same bytes.
execute_process(COMMAND ${GZIP} -9nf ${PAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
