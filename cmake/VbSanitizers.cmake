# VB_SANITIZE holds a list of sanitizers for compile and link flags (address, undefined, thread).
set(VB_SANITIZE_FLAGS "")
if(VB_SANITIZE)
  list(JOIN VB_SANITIZE "," _vb_san)
  set(VB_SANITIZE_FLAGS -fsanitize=${_vb_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${VB_SANITIZE_FLAGS})
  add_link_options(${VB_SANITIZE_FLAGS})
endif()
