# Run by `cmake --install`: writes orvexcodec.pc for the prefix being installed into.
# Set before it: ORVEX_PC_TEMPLATE, ORVEX_PC_OUTPUT, ORVEX_PC_VERSION, and ORVEX_PC_LIBDIR
# and ORVEX_PC_INCLUDEDIR as configured (relative to the prefix, or absolute).
set(ORVEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${ORVEX_PC_${dir}}")
    set(ORVEX_PC_${dir}_ENTRY "${ORVEX_PC_${dir}}")
  else()
    set(ORVEX_PC_${dir}_ENTRY "\${prefix}/${ORVEX_PC_${dir}}")
  endif()
endforeach()
configure_file("${ORVEX_PC_TEMPLATE}" "${ORVEX_PC_OUTPUT}" @ONLY)
