if(PW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PW_FUZZ)
  # Coverage for the libraries too, so the fuzzers find their way into the readers they test.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
