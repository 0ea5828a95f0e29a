# The program's icon is drawn once, as packaging/vorlank.svg; its fixed sizes
# are PNG renderings of it, made at build time with rsvg-convert.
#   vorlank_icon_pngs(OUT_VAR DIR SIZE...)
# adds the rules that draw DIR/<SIZE>.png for each SIZE and sets OUT_VAR to
# those files.
function(vorlank_icon_pngs out_var dir)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/vorlank.svg)
  set(pngs)
  foreach(size IN LISTS ARGN)
    set(png ${dir}/${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svg}
      DEPENDS ${svg}
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()
