# SPDX-License-Identifier: GPL-3.0-or-later
if(PW_SANITIZE)
  # -O1, as AddressSanitizer advises: the instrumented tests run faster and the objects are a
  # quarter the size of -O0's, for about a tenth more compile time; reports keep their lines.
  add_compile_options(-O1)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PW_FUZZ)
  # Coverage for the libraries too, so the fuzzers find their way into the readers they test.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
