# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# cmake -DIN=page.1 -DOUT=page.1.gz -DDATADIR=dir -DDOCDIR=dir -P manpage.cmake: a manual
# page with the installed paths filled in (@DATADIR@, @DOCDIR@), compressed by gzip.cmake.
configure_file(${IN} ${OUT}.in @ONLY)
set(IN ${OUT}.in)
include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
file(REMOVE ${OUT}.in)
