/* The listings library as a CPython extension module: ListingsFile reads a
 * file through the library's six functions and yields Programme tuples.
 *
 * The library (compiled into this module) serves one file per process, and
 * its calls must not overlap. So one ListingsFile at a time holds it
 * (`owner`), every library call is made holding the GIL, and the open, which
 * lets go of the GIL while the file loads, claims `owner` first: any other
 * thread that opens meanwhile gets the error at once. A close that comes while
 * a record is being converted (a finalizer, or another thread) waits for the
 * conversion to finish, since the record's texts point into the file. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <datetime.h>
#include <structmember.h>
#include <errno.h>
#include <string.h>

#include "listings.h"
#include "open_failure_cause.h"

#ifndef LISTINGS_VERSION
#error "LISTINGS_VERSION is the library's version, defined by setup.py"
#endif

#ifdef MS_WINDOWS
#include <windows.h>
#endif

/* A new reference, as Py_NewRef gives from Python 3.10 on. */
static PyObject* NewRef(PyObject* object) {
  Py_INCREF(object);
  return object;
}

/* Set once by _init(): the classes __init__.py defines. */
static PyTypeObject* ProgrammeType;
static PyTypeObject* RejectedLineType;
static PyTypeObject* StartFieldsType;
static PyObject* ListingsErrorType;
static PyObject* CodecsLookup;

/* The ListingsFile that holds the library's file, or NULL. */
static struct ListingsFileObject* owner;

/* timedelta objects for the common durations, made on first use. */
#define LENGTH_CACHE 1440
static PyObject* lengths[LENGTH_CACHE];

enum { FILE_OPEN, FILE_CLOSED };

typedef struct ListingsFileObject {
  PyObject ob_base;
  int state;
  int busy;           /* records being converted from the library's text */
  int closeRequested; /* a close that came while busy */
  int table1252;      /* the encoding is cp1252: decoded by the table below */
  PyObject* name;     /* the path as given: str or bytes */
  PyObject* encoding;
  PyObject* errors;
  const char* encodingText; /* UTF-8 of the two above, owned by them */
  const char* errorsText;
} ListingsFileObject;

/* Windows-1252 bytes 0x80 to 0x9F; 0 marks the five the code page leaves
 * undefined, which go to the codec so that `errors` decides. 0xA0 to 0xFF
 * are the code points of the same numbers. The tool's table of the host's
 * code page (kCp1252High) is the source: bindings.python.cp1252_table checks
 * that the two are equal. */
static const Py_UCS2 kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static PyObject* Decode(const ListingsFileObject* self, const char* text, Py_ssize_t length) {
  const unsigned char* bytes = (const unsigned char*)text;
  if (!self->table1252) return PyUnicode_Decode(text, length, self->encodingText, self->errorsText);
  Py_UCS4 widest = 0;
  for (Py_ssize_t i = 0; i < length; ++i) {
    unsigned char byte = bytes[i];
    if (byte < 0x80) continue;
    Py_UCS4 c = byte >= 0xA0 ? byte : kHigh1252[byte - 0x80];
    if (c == 0) return PyUnicode_Decode(text, length, "cp1252", self->errorsText);
    if (c > widest) widest = c;
  }
  if (widest == 0) {
    PyObject* ascii = PyUnicode_New(length, 127);
    if (ascii != NULL) memcpy(PyUnicode_DATA(ascii), text, (size_t)length);
    return ascii;
  }
  PyObject* result = PyUnicode_New(length, widest);
  if (result == NULL) return NULL;
  int kind = PyUnicode_KIND(result);
  void* data = PyUnicode_DATA(result);
  for (Py_ssize_t i = 0; i < length; ++i) {
    unsigned char byte = bytes[i];
    Py_UCS4 c = byte < 0x80 || byte >= 0xA0 ? byte : kHigh1252[byte - 0x80];
    PyUnicode_WRITE(kind, data, i, c);
  }
  return result;
}

static PyObject* DecodeText(const ListingsFileObject* self, const char* text) {
  return Decode(self, text, (Py_ssize_t)strlen(text));
}

/* A tuple of one of the named-tuple classes, taking the references. */
static PyObject* MakeTuple(PyTypeObject* type, PyObject** items, Py_ssize_t count) {
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (items[i] == NULL) {
      for (Py_ssize_t j = 0; j < count; ++j) Py_XDECREF(items[j]);
      return NULL;
    }
  }
  PyObject* tuple = type->tp_alloc(type, count);
  if (tuple == NULL) {
    for (Py_ssize_t j = 0; j < count; ++j) Py_DECREF(items[j]);
    return NULL;
  }
  for (Py_ssize_t i = 0; i < count; ++i) PyTuple_SET_ITEM(tuple, i, items[i]);
  return tuple;
}

/* In the order of the tool's calendar rule, DaysInMonth(month, year). */
static int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

/* A datetime when the five values name a moment of the calendar; else a
 * StartFields of them as the library read them (31 February, 25:75). */
static PyObject* MakeStart(const ListingsSystemTime* t) {
  int year = t->wYear, month = t->wMonth, day = t->wDay, hour = t->wHour, minute = t->wMinute;
  if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year) && hour < 24 &&
      minute < 60 && year >= 1) {
    return PyDateTime_FromDateAndTime(year, month, day, hour, minute, 0, 0);
  }
  PyObject* items[5] = {PyLong_FromLong(year), PyLong_FromLong(month), PyLong_FromLong(day),
                        PyLong_FromLong(hour), PyLong_FromLong(minute)};
  return MakeTuple(StartFieldsType, items, 5);
}

/* timedelta(minutes=duration); durations run from -2^31 to 2^31 - 1 minutes,
 * well inside timedelta's range. */
static PyObject* MakeLength(int32_t duration) {
  if (duration >= 0 && duration < LENGTH_CACHE) {
    PyObject** cached = &lengths[duration];
    if (*cached == NULL) *cached = PyDelta_FromDSU(0, duration * 60, 0);
    Py_XINCREF(*cached);
    return *cached;
  }
  long long seconds = (long long)duration * 60;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return PyDelta_FromDSU((int)days, (int)rest, 0);
}

static PyObject* MakeProgramme(const ListingsFileObject* self, const ListingsRecord* r) {
  PyObject* items[9] = {PyLong_FromLong(r->lineNumber),
                        NewRef(Py_None),
                        MakeStart(&r->start),
                        PyLong_FromLong(r->duration),
                        MakeLength(r->duration),
                        DecodeText(self, r->column4Text),
                        DecodeText(self, r->column5Text),
                        DecodeText(self, r->column6Text),
                        DecodeText(self, r->column7Text)};
  return MakeTuple(ProgrammeType, items, 9);
}

/* The library's messages are English ASCII text, whatever the file's
 * encoding. */
static PyObject* MessageText(const char* message) {
  return PyUnicode_DecodeLatin1(message, (Py_ssize_t)strlen(message), NULL);
}

static PyObject* MakeBadRecord(int32_t line, const char* message) {
  PyObject* items[9] = {PyLong_FromLong(line), MessageText(message)};
  for (int i = 2; i < 9; ++i) items[i] = NewRef(Py_None);
  return MakeTuple(RejectedLineType, items, 9);
}

/* ListingsError(errno, message, filename), as OSError takes them. */
static void RaiseListingsError(PyObject* number, PyObject* message, PyObject* filename) {
  if (message == NULL) return;
  PyObject* error =
      PyObject_CallFunctionObjArgs(ListingsErrorType, number, message, filename, NULL);
  Py_DECREF(message);
  if (error == NULL) return;
  PyErr_SetObject((PyObject*)Py_TYPE(error), error);
  Py_DECREF(error);
}

static void ReleaseLibrary(ListingsFileObject* self) {
  self->state = FILE_CLOSED;
  if (owner == self) {
    ListingsCloseFile();
    owner = NULL;
  }
}

static PyObject* ClosedError(void) {
  PyErr_SetString(PyExc_ValueError, "I/O operation on closed file.");
  return NULL;
}

/* The path as the library takes it: the file-system encoding, or on Windows
 * the system code page, which the DLL's CreateFileA reads it in. */
static PyObject* PathBytes(PyObject* path) {
#ifdef MS_WINDOWS
  PyObject* text = PyOS_FSPath(path);
  if (text == NULL) return NULL;
  PyObject* bytes;
  if (PyBytes_Check(text)) {
    bytes = text;
  } else {
    bytes = PyUnicode_EncodeCodePage(CP_ACP, text, "strict");
    Py_DECREF(text);
    if (bytes == NULL) return NULL;
  }
  if (strlen(PyBytes_AS_STRING(bytes)) != (size_t)PyBytes_GET_SIZE(bytes)) {
    Py_DECREF(bytes);
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return NULL;
  }
  return bytes;
#else
  PyObject* bytes = NULL;
  if (!PyUnicode_FSConverter(path, &bytes)) return NULL; /* ValueError for a NUL */
  return bytes;
#endif
}

/* Checks the encoding and the error handler, and tells whether the table
 * decodes. */
static int SetEncoding(ListingsFileObject* self, PyObject* encoding, PyObject* errors) {
  if (!PyUnicode_Check(encoding) || !PyUnicode_Check(errors)) {
    PyErr_SetString(PyExc_TypeError, "encoding and errors must be str");
    return -1;
  }
  PyObject* info = PyObject_CallFunctionObjArgs(CodecsLookup, encoding, NULL);
  if (info == NULL) return -1;
  PyObject* canonical = PyObject_GetAttrString(info, "name");
  Py_DECREF(info);
  if (canonical == NULL) return -1;
  self->table1252 =
      PyUnicode_Check(canonical) && PyUnicode_CompareWithASCIIString(canonical, "cp1252") == 0;
  Py_DECREF(canonical);
  self->encodingText = PyUnicode_AsUTF8(encoding);
  self->errorsText = PyUnicode_AsUTF8(errors);
  if (self->encodingText == NULL || self->errorsText == NULL) return -1;
  PyObject* handler = PyCodec_LookupError(self->errorsText);
  if (handler == NULL) return -1;
  Py_DECREF(handler);
  self->encoding = NewRef(encoding);
  self->errors = NewRef(errors);
  return 0;
}

static PyObject* File_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static char* keywords[] = {"path", "encoding", "errors", NULL};
  PyObject* path;
  PyObject* encoding = NULL;
  PyObject* errors = NULL;
  if (ProgrammeType == NULL) {
    PyErr_SetString(PyExc_ImportError, "listings._listings is used through the listings package");
    return NULL;
  }
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:ListingsFile", keywords, &path, &encoding,
                                   &errors)) {
    return NULL;
  }
  ListingsFileObject* self = (ListingsFileObject*)type->tp_alloc(type, 0);
  if (self == NULL) return NULL;
  self->state = FILE_CLOSED;
  PyObject* defaultEncoding = PyUnicode_FromString("cp1252");
  PyObject* defaultErrors = PyUnicode_FromString("surrogateescape");
  int set = defaultEncoding != NULL && defaultErrors != NULL
                ? SetEncoding(self, encoding ? encoding : defaultEncoding,
                              errors ? errors : defaultErrors)
                : -1;
  Py_XDECREF(defaultEncoding);
  Py_XDECREF(defaultErrors);
  if (set != 0) goto fail;
  self->name = PyOS_FSPath(path);
  if (self->name == NULL) goto fail;
  PyObject* bytes = PathBytes(path);
  if (bytes == NULL) goto fail;

  if (owner != NULL) {
    Py_DECREF(bytes);
    PyObject* busy = PyLong_FromLong(EBUSY);
    if (busy == NULL) goto fail;
    RaiseListingsError(busy,
                       PyUnicode_FromString("another ListingsFile is open in this process; "
                                            "the library reads one file at a time: close it first"),
                       self->name);
    Py_DECREF(busy);
    goto fail;
  }
  owner = self;
  int32_t opened;
  char message[128];
  int cause = 0;
  Py_BEGIN_ALLOW_THREADS;
  opened = ListingsOpenFileA(PyBytes_AS_STRING(bytes));
  if (!opened) {
    strncpy(message, ListingsGetLastErrorStringA(), sizeof message - 1);
    message[sizeof message - 1] = '\0';
    if (strcmp(message, "Couldn't open file") == 0)
      cause = OpenFailureCause(PyBytes_AS_STRING(bytes));
  }
  Py_END_ALLOW_THREADS;
  Py_DECREF(bytes);
  if (!opened) {
    owner = NULL;
    PyObject* number = cause != 0 ? PyLong_FromLong(cause) : NewRef(Py_None);
    if (number == NULL) goto fail;
    RaiseListingsError(number, MessageText(message), self->name);
    Py_DECREF(number);
    goto fail;
  }
  self->state = FILE_OPEN;
  return (PyObject*)self;

fail:
  Py_DECREF(self);
  return NULL;
}

static void File_dealloc(ListingsFileObject* self) {
  ReleaseLibrary(self);
  Py_XDECREF(self->name);
  Py_XDECREF(self->encoding);
  Py_XDECREF(self->errors);
  Py_TYPE(self)->tp_free((PyObject*)self);
}

static PyObject* File_iter(ListingsFileObject* self) {
  if (self->state != FILE_OPEN) return ClosedError();
  return NewRef((PyObject*)self);
}

static PyObject* File_next(ListingsFileObject* self) {
  if (self->state != FILE_OPEN) return ClosedError();
  ListingsRecord record;
  memset(&record, 0, sizeof record);
  record.size = sizeof record;
  /* Making the objects may run a finalizer or let another thread in, which
   * may read on (the error text is copied first) or close (delayed). */
  ++self->busy;
  PyObject* result;
  if (ListingsReadRecordA(&record)) {
    result = MakeProgramme(self, &record);
  } else {
    char message[128];
    strncpy(message, ListingsGetLastErrorStringA(), sizeof message - 1);
    message[sizeof message - 1] = '\0';
    if (message[0] == '\0') {
      result = NULL; /* the end: StopIteration */
    } else if (strcmp(message, "File wasn't open") == 0) {
      /* Nothing here releases the file under an open ListingsFile; should it
       * ever happen, the reading stops rather than repeating this message. */
      result = NULL;
      self->closeRequested = 1;
      RaiseListingsError(Py_None, MessageText(message), self->name);
    } else {
      result = MakeBadRecord(record.lineNumber, message);
    }
  }
  if (--self->busy == 0 && self->closeRequested) ReleaseLibrary(self);
  return result;
}

static PyObject* File_close(ListingsFileObject* self, PyObject* unused) {
  (void)unused;
  if (self->busy > 0) {
    self->closeRequested = 1;
  } else {
    ReleaseLibrary(self);
  }
  Py_RETURN_NONE;
}

static PyObject* File_enter(ListingsFileObject* self, PyObject* unused) {
  (void)unused;
  if (self->state != FILE_OPEN) return ClosedError();
  return NewRef((PyObject*)self);
}

static PyObject* File_exit(ListingsFileObject* self, PyObject* args) {
  (void)args;
  return File_close(self, NULL);
}

static PyObject* File_position(ListingsFileObject* self, void* unused) {
  (void)unused;
  if (self->state != FILE_OPEN) return ClosedError();
  return PyLong_FromLong(ListingsGetCurrentPosition());
}

static PyObject* File_size(ListingsFileObject* self, void* unused) {
  (void)unused;
  if (self->state != FILE_OPEN) return ClosedError();
  return PyLong_FromLong(ListingsGetMaxSize());
}

static PyObject* File_closed(ListingsFileObject* self, void* unused) {
  (void)unused;
  return PyBool_FromLong(self->state != FILE_OPEN);
}

static PyObject* File_repr(ListingsFileObject* self) {
  return PyUnicode_FromFormat("<listings.ListingsFile name=%R encoding=%R%s>", self->name,
                              self->encoding, self->state == FILE_OPEN ? "" : " closed");
}

static PyMethodDef File_methods[] = {
    {"close", (PyCFunction)File_close, METH_NOARGS,
     "Releases the file; reading it afterwards raises ValueError."},
    {"__enter__", (PyCFunction)File_enter, METH_NOARGS, NULL},
    {"__exit__", (PyCFunction)File_exit, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL}};

static PyMemberDef File_members[] = {
    {"name", T_OBJECT, offsetof(ListingsFileObject, name), READONLY, "The path as given."},
    {"encoding", T_OBJECT, offsetof(ListingsFileObject, encoding), READONLY,
     "The encoding the texts are decoded with."},
    {"errors", T_OBJECT, offsetof(ListingsFileObject, errors), READONLY,
     "The error handler of the decoding."},
    {NULL, 0, 0, 0, NULL}};

static PyGetSetDef File_getset[] = {
    {"position", (getter)File_position, NULL, "Bytes of the file consumed so far.", NULL},
    {"size", (getter)File_size, NULL, "The file's size in bytes; -1 when it could not be had.",
     NULL},
    {"closed", (getter)File_closed, NULL, "True once the file is released.", NULL},
    {NULL, NULL, NULL, NULL, NULL}};

/* The head's macro ends in a comma of its own. */
/* clang-format off */
static PyTypeObject ListingsFileType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "listings.ListingsFile",
    .tp_basicsize = sizeof(ListingsFileObject),
    .tp_dealloc = (destructor)File_dealloc,
    .tp_repr = (reprfunc)File_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc =
        "ListingsFile(path, encoding='cp1252', errors='surrogateescape')\n\n"
        "A listings file loaded by the library, iterated once as Programme items.",
    .tp_iter = (getiterfunc)File_iter,
    .tp_iternext = (iternextfunc)File_next,
    .tp_methods = File_methods,
    .tp_members = File_members,
    .tp_getset = File_getset,
    .tp_new = File_new,
};
/* clang-format on */

/* _init(Programme, RejectedLine, StartFields, ListingsError): the classes of
 * __init__.py. */
static PyObject* Module_init(PyObject* module, PyObject* args) {
  (void)module;
  PyObject *programme, *rejectedLine, *startFields, *error;
  if (!PyArg_ParseTuple(args, "O!O!O!O:_init", &PyType_Type, &programme, &PyType_Type,
                        &rejectedLine, &PyType_Type, &startFields, &error)) {
    return NULL;
  }
  if (!PyType_IsSubtype((PyTypeObject*)programme, &PyTuple_Type) ||
      !PyType_IsSubtype((PyTypeObject*)rejectedLine, &PyTuple_Type) ||
      !PyType_IsSubtype((PyTypeObject*)startFields, &PyTuple_Type)) {
    PyErr_SetString(PyExc_TypeError, "Programme, RejectedLine and StartFields must be tuple types");
    return NULL;
  }
  if (ProgrammeType != NULL) {
    PyErr_SetString(PyExc_RuntimeError, "listings._listings is set up already");
    return NULL;
  }
  ProgrammeType = (PyTypeObject*)NewRef(programme);
  RejectedLineType = (PyTypeObject*)NewRef(rejectedLine);
  StartFieldsType = (PyTypeObject*)NewRef(startFields);
  ListingsErrorType = NewRef(error);
  Py_RETURN_NONE;
}

static PyMethodDef Module_methods[] = {{"_init", Module_init, METH_VARARGS, NULL},
                                       {NULL, NULL, 0, NULL}};

static struct PyModuleDef ListingsModule = {
    PyModuleDef_HEAD_INIT,
    .m_name = "listings._listings",
    .m_doc = "The listings library, compiled in.",
    .m_size = -1,
    .m_methods = Module_methods,
};

PyMODINIT_FUNC PyInit__listings(void) {
  PyDateTime_IMPORT;
  if (PyDateTimeAPI == NULL) return NULL;
  PyObject* codecs = PyImport_ImportModule("codecs");
  if (codecs == NULL) return NULL;
  CodecsLookup = PyObject_GetAttrString(codecs, "lookup");
  Py_DECREF(codecs);
  if (CodecsLookup == NULL) return NULL;
  if (PyType_Ready(&ListingsFileType) < 0) return NULL;
  PyObject* module = PyModule_Create(&ListingsModule);
  if (module == NULL) return NULL;
  if (PyModule_AddStringConstant(module, "__version__", LISTINGS_VERSION) < 0) {
    Py_DECREF(module);
    return NULL;
  }
  Py_INCREF(&ListingsFileType);
  if (PyModule_AddObject(module, "ListingsFile", (PyObject*)&ListingsFileType) < 0) {
    Py_DECREF(&ListingsFileType);
    Py_DECREF(module);
    return NULL;
  }
  return module;
}
