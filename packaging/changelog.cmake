# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# cmake -DIN=CHANGELOG.md -DVERSION=x.y.z.w -DOUT=changelog -P changelog.cmake
# Writes the change log in Debian's format from CHANGELOG.md: each "## VERSION (YYYY-MM-DD)"
# section becomes an entry, its "- " items the entry's lines. The newest section must be
# VERSION, the project's version, or the build stops.
file(STRINGS ${IN} lines ENCODING UTF-8)
set(maintainer "The Abgleich authors <abgleich@example.invalid>")
set(out "")
set(current "")
set(first TRUE)

# The RFC 2822 date Debian's trailer line wants, at noon UTC of a day (Zeller's rule for the
# day of the week).
function(debian_date year month day result)
    set(y ${year})
    set(m ${month})
    if(m LESS 3)
        math(EXPR m "${m} + 12")
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR k "${y} % 100")
    math(EXPR j "${y} / 100")
    math(EXPR h "(${day} + (13 * (${m} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
    set(weekdays Sat Sun Mon Tue Wed Thu Fri)
    list(GET weekdays ${h} weekday)
    math(EXPR mi "${month} - 1")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET months ${mi} monthname)
    math(EXPR d "${day}") # no leading zero
    set(${result} "${weekday}, ${d} ${monthname} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

set(trailer "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        set(version ${CMAKE_MATCH_1})
        debian_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
        if(first AND NOT version STREQUAL VERSION)
            message(FATAL_ERROR "${IN}: the newest entry is ${version}, the project is ${VERSION}")
        endif()
        if(NOT first)
            string(APPEND out "\n${trailer}\n\n")
        endif()
        set(first FALSE)
        string(APPEND out "abgleich (${version}) unstable; urgency=medium\n\n")
        set(trailer " -- ${maintainer}  ${date}")
    elseif(first)
        # the heading and text before the first version
    elseif(line MATCHES "^- (.*)$")
        string(APPEND out "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)$")
        string(APPEND out "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "${IN}: not an item of the change log: ${line}")
    endif()
endforeach()
if(first)
    message(FATAL_ERROR "${IN}: no entry \"## VERSION (YYYY-MM-DD)\"")
endif()
string(APPEND out "\n${trailer}\n")
file(WRITE ${OUT} "${out}")
