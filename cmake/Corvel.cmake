# Helpers that keep the build layout data-driven: adding a source file to a
# folder needs no edit here.

set(CORVEL_WARNINGS -Wall -Wextra)
set(CORVEL_ALL_LIBRARIES "" CACHE INTERNAL "")

if(CORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the sanitized test programs several times faster than ld.bfd; the
# check keeps the default linker where lld is missing (clang finds its own
# ld.lld in its llvm folder, gcc needs ld.lld on the PATH).
option(CORVEL_LLD "Link with lld when the compiler can" ON)
if(CORVEL_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld CORVEL_HAVE_LLD)
  if(CORVEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Precompiled headers: the Qt, standard library and GoogleTest headers nearly
# every file includes, parsed once per kind of compile line instead of once per
# file. Only outside headers go here: ours change too often to be worth it, and a
# precompiled header that changes rebuilds everything using it.
option(CORVEL_PCH "Precompile the Qt, standard library and GoogleTest headers" ON)
if(CORVEL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Without file times in the header, ccache can cache it and the files using it.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
set(CORVEL_PCH_STD_HEADERS <algorithm> <array> <cmath> <cstdint> <cstdlib> <functional> <limits> <map>
  <memory> <optional> <string> <unordered_map> <utility> <vector>)
set(CORVEL_PCH_GUI_HEADERS ${CORVEL_PCH_STD_HEADERS}
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLocale>
  <QMetaType> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer>
  <QUrl> <QVariant> <QVariantMap>
  <QColor> <QFont> <QFontMetricsF> <QGuiApplication> <QImage> <QKeyEvent> <QMimeData> <QMouseEvent>
  <QPainter> <QPainterPath> <QPointF> <QRectF> <QSizeF>)
set(CORVEL_PCH_WIDGET_HEADERS ${CORVEL_PCH_GUI_HEADERS}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QMainWindow>
  <QMenu> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)
set(CORVEL_PCH_TEST_HEADERS <gtest/gtest.h> <QTemporaryDir>)

# corvel_pch_host(NAME HEADERS... LINK libs...) makes a library whose only job is
# to hold a precompiled header that targets with the same compile line reuse
# (REUSE_FROM). Its own definitions come from LINK only, so they are a subset
# of every user's: nothing the header defines leaks into a file that would not
# have it anyway.
function(corvel_pch_host name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Holds the precompiled header only.\n")
  endif()
  add_library(${name} STATIC ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# corvel_share_pch(TARGET KIND WIDGETS [LINK libs...] [OPTIONS opts...] [HEADERS extra...])
# gives a program (fuzz target, benchmark, tool) the precompiled header of its
# kind, made on first use by a host with the same options and links.
function(corvel_share_pch target kind widgets)
  if(NOT CORVEL_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  if(widgets)
    set(host corvel_${kind}_pch_widgets)
    set(headers ${CORVEL_PCH_WIDGET_HEADERS})
    set(qt Qt6::Core Qt6::Gui Qt6::Widgets)
  else()
    set(host corvel_${kind}_pch_gui)
    set(headers ${CORVEL_PCH_GUI_HEADERS})
    set(qt Qt6::Core Qt6::Gui)
  endif()
  if(NOT TARGET ${host})
    corvel_pch_host(${host} HEADERS ${headers} ${ARG_HEADERS} LINK ${qt} ${ARG_LINK} OPTIONS ${ARG_OPTIONS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# The libraries' compile lines: the fuzzer's coverage flag is part of what a
# precompiled header must match.
set(CORVEL_LIBRARY_OPTIONS ${CORVEL_WARNINGS})
if(CORVEL_FUZZ)
  list(APPEND CORVEL_LIBRARY_OPTIONS -fsanitize=fuzzer-no-link)
endif()
if(CORVEL_PCH)
  corvel_pch_host(corvel_pch_gui HEADERS ${CORVEL_PCH_GUI_HEADERS}
    LINK Qt6::Core Qt6::Gui OPTIONS ${CORVEL_LIBRARY_OPTIONS})
  corvel_pch_host(corvel_pch_widgets HEADERS ${CORVEL_PCH_WIDGET_HEADERS}
    LINK Qt6::Core Qt6::Gui Qt6::Widgets OPTIONS ${CORVEL_LIBRARY_OPTIONS})
endif()

# corvel_needs_moc(OUT files...): ON when a file declares a Qt object class or
# includes its own .moc. Programs and tests get moc only then: the libraries'
# classes are moc'ed with their libraries, and each moc step costs a process and
# a compile. (Adding the first Q_OBJECT to an existing file needs a fresh cmake run.)
function(corvel_needs_moc out)
  set(result OFF)
  foreach(f ${ARGN})
    file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"[^\"]*\\.moc\"")
    if(hits)
      set(result ON)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# corvel_uses_widgets(OUT deps...): whether any of deps is, or links, QtWidgets.
function(corvel_uses_widgets out)
  set(result FALSE)
  foreach(d ${ARGN})
    if(d STREQUAL "Qt6::Widgets" OR d STREQUAL "Qt6::MultimediaWidgets" OR d STREQUAL "Qt6::PrintSupport")
      set(result TRUE)
    elseif(TARGET ${d} AND d MATCHES "^corvel_")
      get_target_property(w ${d} CORVEL_WIDGETS)
      if(w)
        set(result TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# corvel_library(NAME DIR dir [SUBDIRS dirs...] DEPS deps...)
# Builds corvel_NAME from the .cpp files of DIR (and SUBDIRS), not recursing,
# so nested folders that are libraries of their own stay apart.
function(corvel_library name)
  cmake_parse_arguments(ARG "" "DIR" "SUBDIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(d ${ARG_DIR} ${ARG_SUBDIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
    list(APPEND sources ${found})
  endforeach()
  # A folder's main.cpp is its program's, never its library's.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target corvel_${name})
  set(has_cpp FALSE)
  foreach(s ${sources})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_options(${target} PRIVATE ${CORVEL_LIBRARY_OPTIONS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  corvel_uses_widgets(widgets ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES CORVEL_WIDGETS ${widgets})
  if(has_cpp AND CORVEL_PCH)
    if(widgets)
      target_precompile_headers(${target} REUSE_FROM corvel_pch_widgets)
    else()
      target_precompile_headers(${target} REUSE_FROM corvel_pch_gui)
    endif()
  endif()
  set(CORVEL_ALL_LIBRARIES ${CORVEL_ALL_LIBRARIES} ${target} CACHE INTERNAL "")
  set_property(GLOBAL APPEND PROPERTY CORVEL_LIBRARY_DIRS "${name}|${ARG_DIR}")
endfunction()
