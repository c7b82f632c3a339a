# Pictures made by ImageMagick for the viewer's window tests: a tall and a wide one, PNG and
# JPEG, a damaged JPEG (its data cut short after the header), and PNG, BMP and JPEG headers
# claiming hundreds of megapixels.
set(PW_PICTURES ${CMAKE_BINARY_DIR}/testdata/pictures)
add_test(NAME testdata_pictures COMMAND bash -c
  "mkdir -p ${PW_PICTURES} && cd ${PW_PICTURES} && \
   convert -size 100x400 gradient:red-blue tall.png && \
   convert -size 400x100 gradient:yellow-green wide.jpg && \
   convert -size 64x48 xc:orange one.png && \
   convert -size 48x64 plasma:fractal -seed 3 two.jpg && \
   convert -size 80x80 xc:purple three.png && \
   head -c 300 wide.jpg > damaged.jpg && \
   printf 'GIF89a\\xff\\xff\\xff\\xff' > hostile.gif && \
   /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../fixtures/make_huge_pictures.py ${PW_PICTURES}")
set_tests_properties(testdata_pictures PROPERTIES FIXTURES_SETUP pictures)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED pictures)
