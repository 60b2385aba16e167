"""A foreign caller of libquarnel_studio_ffi.so: Python's ctypes and nothing of ours.

usage: ctypes_client.py LIBRARY DOCUMENT HISTORY_DIR
Renders the document and keeps a visit in a reading history through the C entries, and
prints what came back as JSON.
"""

import ctypes
import json
import struct
import sys


class CoreBuffer(ctypes.Structure):
    _fields_ = [("capacity", ctypes.c_uint64), ("len", ctypes.c_uint64), ("data", ctypes.POINTER(ctypes.c_uint8))]


class CallerBytes(ctypes.Structure):
    _fields_ = [("len", ctypes.c_int32), ("data", ctypes.POINTER(ctypes.c_uint8))]


class CoreCallStatus(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int8), ("errorBuf", CoreBuffer)]


class Core:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.quarnel_studio_ffi_buffer_from_bytes.restype = CoreBuffer
        self.lib.quarnel_studio_ffi_buffer_from_bytes.argtypes = [CallerBytes, ctypes.POINTER(CoreCallStatus)]
        self.lib.quarnel_studio_ffi_buffer_free.restype = None
        self.lib.quarnel_studio_ffi_buffer_free.argtypes = [CoreBuffer, ctypes.POINTER(CoreCallStatus)]

    def buffer(self, data):
        raw = (ctypes.c_uint8 * max(len(data), 1)).from_buffer_copy(data or b"\0")
        status = CoreCallStatus()
        b = self.lib.quarnel_studio_ffi_buffer_from_bytes(CallerBytes(len(data), raw), ctypes.byref(status))
        assert status.code == 0
        return b

    def take(self, b):
        data = ctypes.string_at(b.data, b.len) if b.len else b""
        status = CoreCallStatus()
        self.lib.quarnel_studio_ffi_buffer_free(b, ctypes.byref(status))
        assert status.code == 0
        return data

    def call_status(self, name, restype, *args):
        fn = getattr(self.lib, "quarnel_studio_ffi_fn_func_" + name)
        fn.restype = restype
        status = CoreCallStatus()
        result = fn(*args, ctypes.byref(status))
        return result, status

    def call(self, name, restype, *args):
        result, status = self.call_status(name, restype, *args)
        if status.code != 0:
            raise RuntimeError(f"{name}: status {status.code}: {self.take(status.errorBuf)!r}")
        return result


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        v = struct.unpack_from(">" + fmt, self.data, self.pos)[0]
        self.pos += struct.calcsize(">" + fmt)
        return v

    def string(self):
        n = self.take("i")
        s = self.data[self.pos:self.pos + n].decode("utf-8")
        self.pos += n
        return s

    def opt(self, read):
        return read() if self.take("B") else None

    def seq(self, read):
        return [read() for _ in range(self.take("i"))]


def opt_string(s):
    if s is None:
        return b"\0"
    b = s.encode("utf-8")
    return b"\1" + struct.pack(">i", len(b)) + b


def render(core, text, document):
    result = core.call("render", CoreBuffer, core.buffer(text.encode("utf-8")), core.buffer(opt_string(document)))
    r = Reader(core.take(result))
    out = {"html": r.string()}
    out["outline"] = r.seq(lambda: [r.take("B"), r.string(), r.string(), r.take("Q")])
    out["warnings"] = r.seq(lambda: [r.take("i"), r.string(), r.opt(lambda: r.take("Q"))])
    out["references"] = r.seq(lambda: [r.take("i"), r.string(), r.take("Q")])
    out["blocks"] = r.seq(lambda: [r.string(), r.take("Q"), r.take("Q")])
    out["words"] = r.take("Q")
    out["tables"] = [r.opt(lambda: r.take("B") == 1) for _ in range(5)]
    out["lang"] = r.opt(r.string)
    assert r.pos == len(r.data), "junk after the record"
    return out


def read_document_text(core, path):
    """The text, or the declared error as [case number, message]."""
    result, status = core.call_status("read_document_text", CoreBuffer, core.buffer(path.encode("utf-8")))
    if status.code == 1:
        r = Reader(core.take(status.errorBuf))
        return [r.take("i"), r.string()]
    assert status.code == 0, status.code
    return core.take(result).decode("utf-8")


def reading_history(core, folder):
    """A visit kept and read back through a handle, cloned before each method call."""
    lib = core.lib
    ctor = lib.quarnel_studio_ffi_fn_constructor_readinghistory_new
    ctor.restype = ctypes.c_uint64
    status = CoreCallStatus()
    handle = ctor(core.buffer(folder.encode("utf-8")), ctypes.byref(status))
    assert status.code == 0, status.code
    clone = lib.quarnel_studio_ffi_fn_clone_readinghistory
    clone.restype = ctypes.c_uint64
    clone.argtypes = [ctypes.c_uint64, ctypes.POINTER(CoreCallStatus)]

    def method(name, restype, *args):
        fn = getattr(lib, "quarnel_studio_ffi_fn_method_readinghistory_" + name)
        fn.restype = restype
        st = CoreCallStatus()
        own = clone(handle, ctypes.byref(st))
        assert st.code == 0
        result = fn(ctypes.c_uint64(own), *args, ctypes.byref(st))
        assert st.code == 0, (name, st.code)
        return result

    method("record_visit", None, core.buffer(b"/docs"), core.buffer(b"abc123"))
    r = Reader(core.take(method("last_visit", CoreBuffer, core.buffer(b"/docs"))))
    visit = r.opt(lambda: [r.string(), r.take("Q")])
    r = Reader(core.take(method("last_visit", CoreBuffer, core.buffer(b"/elsewhere"))))
    never = r.opt(lambda: [r.string(), r.take("Q")])
    free = lib.quarnel_studio_ffi_fn_free_readinghistory
    free.restype = None
    free.argtypes = [ctypes.c_uint64, ctypes.POINTER(CoreCallStatus)]
    free(handle, ctypes.byref(status))
    assert status.code == 0
    return {"visit": visit, "never": never}


def main():
    core = Core(sys.argv[1])
    document = sys.argv[2]
    text = read_document_text(core, document)
    out = {
        "text": text,
        "missing": read_document_text(core, document + ".missing"),
        "title": core.take(core.call("document_title", CoreBuffer, core.buffer(text.encode("utf-8")),
                                     core.buffer(b"guide.md"))).decode("utf-8"),
        "render": render(core, text, document),
        "history": reading_history(core, sys.argv[3]),
    }
    print(json.dumps(out))


if __name__ == "__main__":
    main()
