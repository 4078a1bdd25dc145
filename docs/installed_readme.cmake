# The README as installed beside door.md, the screenshots, the samples and the copyright file:
# the source tree's paths to them become paths beside it.
# cmake -DSOURCE=README.md -DTARGET=build/docs/README.md -P installed_readme.cmake
file(READ "${SOURCE}" text)
string(REPLACE "](docs/screenshots/" "](screenshots/" text "${text}")
string(REPLACE "`docs/door.md`" "`door.md`" text "${text}")
string(REPLACE "`docs/sample/" "`" text "${text}")
string(REPLACE "see `LICENSE`" "see `copyright`" text "${text}")
string(FIND "${text}" "\n" first_line_end)
string(SUBSTRING "${text}" 0 ${first_line_end} title)
string(SUBSTRING "${text}" ${first_line_end} -1 rest)
set(note "(The installed copy: the commands under `tools/` and the paths under `build/` belong to a
checkout of the source tree.)")
file(WRITE "${TARGET}" "${title}\n\n${note}${rest}")
