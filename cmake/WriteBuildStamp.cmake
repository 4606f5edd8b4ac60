# cmake -DOUTPUT=<file> -P WriteBuildStamp.cmake writes the source that gives a program the time it was
# built, in seconds since 1970 UTC. string(TIMESTAMP) takes SOURCE_DATE_EPOCH instead of the clock when
# it is set, so that a reproducible build gives the same program every time.
string(TIMESTAMP seconds "%s" UTC)
file(WRITE ${OUTPUT}
  "// Written by the build just before the program is linked (cmake/TarvexBuildStamp.cmake).\n"
  "#include \"app/BuildStamp.h\"\n"
  "\n"
  "const long long BuildStamp::SecondsSinceEpoch = ${seconds};\n")
