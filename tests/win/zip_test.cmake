# Makes the zip, unpacks it into a fresh folder and converts the examples with the
# Lumarin.exe inside it, under Wine; the texts must be the expected ones byte for byte.
# Run by CTest: cmake -DCPACK= -DBUILD= -DSOURCE= -DWINE= -DZIP= -P zip_test.cmake
set(work ${BUILD}/zip-test)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/package ${work}/unpacked)

execute_process(COMMAND ${CPACK} -G ZIP -B ${work}/package
  WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE result OUTPUT_QUIET TIMEOUT 100)
set(zip ${work}/package/${ZIP}.zip)
if(NOT result EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack did not make ${zip}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}/unpacked)

set(top ${work}/unpacked/${ZIP})
foreach(file Lumarin.exe Lumarin.ITM README.md examples/memo.dat examples/organizer.itm)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "the zip holds no ${file}")
  endif()
endforeach()

# Run from the unpacked folder with Windows spellings of the names.
function(convert expected)
  execute_process(COMMAND ${WINE} Lumarin.exe ${ARGN}
    WORKING_DIRECTORY ${top} RESULT_VARIABLE status OUTPUT_VARIABLE out TIMEOUT 30)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Lumarin.exe ${ARGN}: status ${status}: ${out}")
  endif()
  file(READ ${top}/out.txt got HEX)
  file(READ ${SOURCE}/examples/${expected} want HEX)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "Lumarin.exe ${ARGN}: out.txt differs from examples/${expected}")
  endif()
endfunction()
convert(memo.txt examples\\memo.dat out.txt)
convert(organizer-d.txt /iexamples\\organizer.itm examples\\organizer.dat out.txt /d)

# "/i" alone: Lumarin.ITM beside Lumarin.exe, found in the current folder.
execute_process(COMMAND ${WINE} Lumarin.exe examples\\memo.dat out.txt /i
  WORKING_DIRECTORY ${top} RESULT_VARIABLE status OUTPUT_VARIABLE out TIMEOUT 30)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Lumarin.exe with /i: status ${status}: ${out}")
endif()
file(REMOVE_RECURSE ${work})
