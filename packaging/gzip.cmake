# SPDX-FileCopyrightText: The Abgleich authors
# SPDX-License-Identifier: Apache-2.0
# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses as Debian wants it (gzip -9n, no
# name and no time stamp in the header, so the same input gives the same bytes).
execute_process(COMMAND gzip -9n -c INPUT_FILE ${IN} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
