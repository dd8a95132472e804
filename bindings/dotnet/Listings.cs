// P/Invoke declarations of the listings library, and a reader on top.
//
// Copy this file into your project, or build Listings.csproj beside it (the
// assembly Listings.Net.dll). The runtime looks for the native library under
// the name "listings": listings.dll beside the program on Windows (the 32-bit
// or the 64-bit DLL, matching the process), liblistings.so (liblistings.dylib)
// beside it or on the loader's search path elsewhere. CallingConvention.Winapi
// is stdcall on 32-bit Windows and the platform's C convention elsewhere.
//
//   using (var reader = new ListingsReader("guide.tsv"))
//     foreach (Programme p in reader)
//       Console.WriteLine(p.Error ?? p.Column4);
//
// Errors: a file that cannot be opened throws an IOException that names the
// path and the reason: FileNotFoundException when the file is missing, else
// ListingsException ("Couldn't open file \"guide.tsv\": it is a
// directory"); either carries a ListingsException, whose LibraryMessage is
// the library's own text ("Couldn't open file", "Couldn't read file"). A bad
// record is no exception: it comes as a Programme whose Error holds the
// message ("Invalid month on line 3"), and reading goes on after it. A reader
// is enumerated once: a second GetEnumerator (a second foreach or LINQ query)
// throws InvalidOperationException.
//
// The library serves one file at a time for the whole process, and calls must
// not overlap. ListingsReader keeps both rules: while one reader is open,
// making another throws InvalidOperationException, in any thread, and every
// call into the library is made under one lock. Calling ListingsNative
// directly meanwhile bypasses that guard.
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Listings
{
    // Start of a programme, laid out as Windows' SYSTEMTIME.
    [StructLayout(LayoutKind.Sequential)]
    public struct ListingsSystemTime
    {
        public ushort wYear;
        public ushort wMonth;
        public ushort wDayOfWeek;
        public ushort wDay;
        public ushort wHour;
        public ushort wMinute;
        public ushort wSecond;
        public ushort wMilliseconds;
    }

    // One programme as the library fills it. The caller sets size
    // (Marshal.SizeOf: 116 bytes in a 32-bit process, 136 in a 64-bit one)
    // and gives reserved its 72 bytes; Create does both. The four text
    // pointers point into the loaded file and die with it.
    [StructLayout(LayoutKind.Sequential)]
    public struct ListingsRecord
    {
        public uint size;
        public ListingsSystemTime start;
        public int duration;
        public IntPtr column5Text;
        public IntPtr column6Text;
        public IntPtr column7Text;
        public IntPtr column4Text;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 72)]
        public byte[] reserved;
        public int lineNumber;

        public static ListingsRecord Create()
        {
            var record = new ListingsRecord();
            record.reserved = new byte[72];
            record.size = (uint)Marshal.SizeOf(typeof(ListingsRecord));
            return record;
        }
    }

    // The six functions. Text results are pointers the library owns: never
    // declare them as string, which the marshaller would free.
    public static class ListingsNative
    {
        public const string Library = "listings";

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi,
                   ExactSpelling = true, BestFitMapping = false, ThrowOnUnmappableChar = true)]
        public static extern int ListingsOpenFileA(string path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
        public static extern int ListingsCloseFile();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
        public static extern int ListingsReadRecordA(ref ListingsRecord record);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
        public static extern IntPtr ListingsGetLastErrorStringA();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
        public static extern int ListingsGetMaxSize();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, ExactSpelling = true)]
        public static extern int ListingsGetCurrentPosition();
    }

    // A file could not be opened or read. Message says the library's text, the
    // path and the reason; LibraryMessage is the library's text alone ("Couldn't
    // open file"), Path the path given, Reason why (null when none is known),
    // InnerException the system's own error where there is one.
    public sealed class ListingsException : IOException
    {
        public ListingsException(string message, string path) : base(message)
        {
            Path = path;
            LibraryMessage = message;
        }

        public ListingsException(string libraryMessage, string path, string reason, Exception cause)
            : base(Describe(libraryMessage, path, reason), cause)
        {
            Path = path;
            LibraryMessage = libraryMessage;
            Reason = reason;
        }

        public string Path { get; private set; }
        public string LibraryMessage { get; private set; }
        public string Reason { get; private set; }

        // The library's text of an open failure, which FileNotFoundException
        // carries inside.
        public static string LibraryMessageOf(Exception e)
        {
            var listings = e as ListingsException ?? e.InnerException as ListingsException;
            return listings != null ? listings.LibraryMessage : e.Message;
        }

        internal static string Describe(string libraryMessage, string path, string reason)
        {
            string text = libraryMessage + " \"" + path + "\"";
            return reason == null ? text : text + ": " + reason;
        }
    }

    // Windows-1252, the code page of the hosts' files, for runtimes that lack
    // it (Mono, .NET without System.Text.Encoding.CodePages). Every byte has a
    // character: the five that the code page leaves undefined (0x81, 0x8D,
    // 0x8F, 0x90, 0x9D) map to the C1 controls of the same numbers, as Windows
    // maps them, so text encoded back gives the same bytes. A character the
    // code page lacks encodes as '?'.
    public sealed class Windows1252Encoding : Encoding
    {
        public static readonly Windows1252Encoding Instance = new Windows1252Encoding();

        // Bytes 0x80 to 0x9F; the others are the characters of their numbers.
        private static readonly char[] High =
        {
            '\u20AC', '\u0081', '\u201A', '\u0192', '\u201E', '\u2026', '\u2020', '\u2021',
            '\u02C6', '\u2030', '\u0160', '\u2039', '\u0152', '\u008D', '\u017D', '\u008F',
            '\u0090', '\u2018', '\u2019', '\u201C', '\u201D', '\u2022', '\u2013', '\u2014',
            '\u02DC', '\u2122', '\u0161', '\u203A', '\u0153', '\u009D', '\u017E', '\u0178',
        };

        public override string WebName
        {
            get { return "windows-1252"; }
        }

        public override string EncodingName
        {
            get { return "Western European (Windows)"; }
        }

        public override int GetByteCount(char[] chars, int index, int count)
        {
            CheckRange(chars, index, count);
            return count;
        }

        public override int GetBytes(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex)
        {
            CheckRange(chars, charIndex, charCount);
            CheckRange(bytes, byteIndex, charCount);
            for (int i = 0; i < charCount; i++)
                bytes[byteIndex + i] = ToByte(chars[charIndex + i]);
            return charCount;
        }

        public override int GetCharCount(byte[] bytes, int index, int count)
        {
            CheckRange(bytes, index, count);
            return count;
        }

        public override int GetChars(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex)
        {
            CheckRange(bytes, byteIndex, byteCount);
            CheckRange(chars, charIndex, byteCount);
            for (int i = 0; i < byteCount; i++)
            {
                byte b = bytes[byteIndex + i];
                chars[charIndex + i] = b >= 0x80 && b < 0xA0 ? High[b - 0x80] : (char)b;
            }
            return byteCount;
        }

        public override int GetMaxByteCount(int charCount)
        {
            return charCount;
        }

        public override int GetMaxCharCount(int byteCount)
        {
            return byteCount;
        }

        private static byte ToByte(char c)
        {
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
                return (byte)c;
            int at = Array.IndexOf(High, c);
            return at >= 0 ? (byte)(0x80 + at) : (byte)'?';
        }

        private static void CheckRange(Array array, int index, int count)
        {
            if (array == null)
                throw new ArgumentNullException("array");
            if (index < 0 || count < 0 || index > array.Length - count)
                throw new ArgumentOutOfRangeException("index");
        }
    }

    // One item of a file: a programme, or (Error not null) the library's
    // message for a bad record, with only LineNumber set besides. Year to
    // Minute are the values as the library read them; Start is the same as a
    // DateTime, or null where they name no moment of the calendar (31
    // February, 25:75). Length is Duration in minutes.
    public sealed class Programme
    {
        public int LineNumber { get; internal set; }
        public string Error { get; internal set; }
        public int Year { get; internal set; }
        public int Month { get; internal set; }
        public int Day { get; internal set; }
        public int Hour { get; internal set; }
        public int Minute { get; internal set; }
        public DateTime? Start { get; internal set; }
        public int Duration { get; internal set; }
        public TimeSpan Length { get; internal set; }
        public string Column4 { get; internal set; }
        public string Column5 { get; internal set; }
        public string Column6 { get; internal set; }
        public string Column7 { get; internal set; }
    }

    // A listings file loaded by the library, enumerated once as Programme
    // items. Texts are decoded from Windows-1252, or with the encoding given.
    // Dispose releases the file; enumerating it afterwards throws
    // ObjectDisposedException.
    public sealed class ListingsReader : IEnumerable<Programme>, IDisposable
    {
        // Guards the library: every call into it is made holding Gate, and
        // holder is the token of the reader that has the file (the token, not
        // the reader, so that a reader never disposed can still be finalized).
        private static readonly object Gate = new object();
        private static object holder;

        private readonly object token = new object();
        private readonly Encoding encoding;
        private readonly string path;
        private bool disposed;
        private bool enumerated;

        public ListingsReader(string path) : this(path, Windows1252Encoding.Instance) { }

        public ListingsReader(string path, Encoding encoding)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            if (encoding == null)
                throw new ArgumentNullException("encoding");
            // The library takes a NUL-terminated path: a NUL would cut it short.
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("the path holds a NUL character", "path");
            this.encoding = encoding;
            this.path = path;
            lock (Gate)
            {
                if (holder != null)
                    throw new InvalidOperationException(
                        "another ListingsReader is open in this process; the library reads one file at a time: dispose of it first");
                if (ListingsNative.ListingsOpenFileA(path) != 1)
                    throw OpenFailure(Decode(ListingsNative.ListingsGetLastErrorStringA()), path);
                holder = token;
            }
        }

        ~ListingsReader()
        {
            Release();
        }

        // Bytes consumed so far.
        public int Position
        {
            get
            {
                lock (Gate)
                {
                    CheckOpen();
                    return ListingsNative.ListingsGetCurrentPosition();
                }
            }
        }

        // The file's size in bytes, -1 when it could not be had.
        public int Size
        {
            get
            {
                lock (Gate)
                {
                    CheckOpen();
                    return ListingsNative.ListingsGetMaxSize();
                }
            }
        }

        // The items of the file, once: a second call throws
        // InvalidOperationException, as the file is read only once.
        public IEnumerator<Programme> GetEnumerator()
        {
            lock (Gate)
            {
                CheckOpen();
                if (enumerated)
                    throw new InvalidOperationException(
                        "the ListingsReader of \"" + path + "\" is enumerated already; it reads its file once: " +
                        "keep the items (ToList) or make a new reader to read it again");
                enumerated = true;
            }
            return Items();
        }

        private IEnumerator<Programme> Items()
        {
            for (;;)
            {
                Programme next;
                lock (Gate)
                {
                    CheckOpen();
                    next = ReadNext();
                }
                if (next == null)
                    yield break;
                yield return next;
            }
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }

        public void Dispose()
        {
            Release();
            GC.SuppressFinalize(this);
        }

        private void Release()
        {
            lock (Gate)
            {
                disposed = true;
                if (holder != token)
                    return;
                holder = null;
                ListingsNative.ListingsCloseFile();
            }
        }

        private void CheckOpen()
        {
            if (disposed)
                throw new ObjectDisposedException(GetType().Name);
        }

        // The next item, or null at the end of the data.
        private Programme ReadNext()
        {
            ListingsRecord record = ListingsRecord.Create();
            if (ListingsNative.ListingsReadRecordA(ref record) == 1)
            {
                ListingsSystemTime t = record.start;
                return new Programme
                {
                    LineNumber = record.lineNumber,
                    Year = t.wYear,
                    Month = t.wMonth,
                    Day = t.wDay,
                    Hour = t.wHour,
                    Minute = t.wMinute,
                    Start = IsCalendarTime(t)
                        ? new DateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, 0)
                        : (DateTime?)null,
                    Duration = record.duration,
                    Length = TimeSpan.FromMinutes(record.duration),
                    Column4 = Decode(record.column4Text),
                    Column5 = Decode(record.column5Text),
                    Column6 = Decode(record.column6Text),
                    Column7 = Decode(record.column7Text),
                };
            }
            string message = Decode(ListingsNative.ListingsGetLastErrorStringA());
            if (message.Length == 0)
                return null;
            // Only a call past this reader releases its file; reading on
            // would give the same message for ever.
            if (message == "File wasn't open")
                throw new ListingsException(message + " (the file was released by a call past this reader)", path);
            return new Programme { LineNumber = record.lineNumber, Error = message };
        }

        // The library says only that it could not open or read the file: the
        // reason is asked of the file system after the fact.
        private static IOException OpenFailure(string libraryMessage, string path)
        {
            if (libraryMessage != "Couldn't open file")
                return new ListingsException(libraryMessage, path,
                    "it could not be read whole (2 GiB or more, too little memory, or a read error)", null);
            if (Directory.Exists(path))
                return new ListingsException(libraryMessage, path, "it is a directory", null);
            if (!File.Exists(path))
            {
                string reason = "no such file";
                var inner = new ListingsException(libraryMessage, path, reason, null);
                return new FileNotFoundException(ListingsException.Describe(libraryMessage, path, reason), path, inner);
            }
            Exception cause = ReadProbe(path);
            if (cause != null)
                return new ListingsException(libraryMessage, path, cause.Message, cause);
            return new ListingsException(libraryMessage, path,
                "it is not a regular file, or another program has it open for writing", null);
        }

        // Why the file cannot be opened for reading, or null. On Unix a FileStream
        // would wait on a FIFO for ever, so access(2) asks instead.
        private static Exception ReadProbe(string path)
        {
            try
            {
                if (Environment.OSVersion.Platform == PlatformID.Unix)
                {
                    const int ReadAccess = 4;
                    if (Unix.access(path, ReadAccess) == 0)
                        return null;
                    int errno = Marshal.GetLastWin32Error();
                    const int PermissionDenied = 13;  // EACCES
                    return new UnauthorizedAccessException(errno == PermissionDenied
                        ? "permission denied" : "the system refuses to read it (errno " + errno + ")");
                }
                using (new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
                    return null;
            }
            catch (IOException e)
            {
                return e;
            }
            catch (UnauthorizedAccessException e)
            {
                return e;
            }
            catch (DllNotFoundException)
            {
                return null;
            }
            catch (EntryPointNotFoundException)
            {
                return null;
            }
        }

        private static class Unix
        {
            [DllImport("libc", SetLastError = true, CharSet = CharSet.Ansi, BestFitMapping = false,
                       ThrowOnUnmappableChar = true)]
            internal static extern int access(string path, int mode);
        }

        private static bool IsCalendarTime(ListingsSystemTime t)
        {
            return t.wYear >= 1 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
                   t.wDay <= DateTime.DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60;
        }

        // A NUL-terminated text of the library's, copied into a string.
        private string Decode(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                length++;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return encoding.GetString(bytes);
        }
    }
}
