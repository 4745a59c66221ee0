# Hardening of every program in every build type: stack protector, stack clash protection and
# control-flow protection where the compiler has them, position-independent executables,
# relocations made read-only and bound at start, and FORTIFY's checked libc calls where the
# compiler optimises (it needs the optimiser's view of object sizes). A package build adds
# dpkg-buildflags on top, through CXXFLAGS and LDFLAGS.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "VOIDRUN_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(LINKER:-z,relro,-z,now)

# The sanitizer and fuzz builds leave FORTIFY out: their interceptors check the same calls more
# closely, and the checked variants would bypass some of them. Flags that define it already
# (dpkg-buildflags' CPPFLAGS, which the package build passes in CXXFLAGS) are not repeated.
if(NOT VOIDRUN_SANITIZE AND NOT VOIDRUN_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  set(voidrun_optimising $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  # A build type of none (the package's) optimises when its flags say so.
  if(CMAKE_CXX_FLAGS MATCHES "(^| )-O([1-3sz]|fast)( |$)")
    set(voidrun_optimising $<OR:${voidrun_optimising},$<CONFIG:None>>)
  endif()
  add_compile_definitions($<${voidrun_optimising}:_FORTIFY_SOURCE=2>)
endif()
