// P/Invoke declarations of the listings library, and a reader on top.
//
// Copy this file into your project. The runtime looks for the library under
// the name "listings": listings.dll beside the program on Windows (the 32-bit
// or the 64-bit DLL, matching the process), liblistings.so (liblistings.dylib)
// beside it or on the loader's search path elsewhere. CallingConvention.Winapi
// is stdcall on 32-bit Windows and the platform's C convention elsewhere.
//
//   using (var reader = new ListingsReader("guide.tsv"))
//     foreach (Programme p in reader)
//       Console.WriteLine(p.Error ?? p.Column4);
//
// Errors: a file that cannot be opened throws ListingsException with the
// library's message ("Couldn't open file", "Couldn't read file"). A bad record
// is no exception: it comes as a Programme whose Error holds the message
// ("Invalid month on line 3"), and reading goes on after it.
//
// The library serves one file at a time for the whole process, and calls must
// not overlap: dispose of one reader before making the next.
using System;
using System.Collections;
using System.Collections.Generic;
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

    // A file could not be opened or read; the message is the library's.
    public sealed class ListingsException : Exception
    {
        public ListingsException(string message) : base(message) { }
    }

    // One item of a file: a programme, or (Error not null) the library's
    // message for a bad record, with only LineNumber set besides.
    public sealed class Programme
    {
        public int LineNumber { get; internal set; }
        public string Error { get; internal set; }
        public int Year { get; internal set; }
        public int Month { get; internal set; }
        public int Day { get; internal set; }
        public int Hour { get; internal set; }
        public int Minute { get; internal set; }
        public int Duration { get; internal set; }
        public string Column4 { get; internal set; }
        public string Column5 { get; internal set; }
        public string Column6 { get; internal set; }
        public string Column7 { get; internal set; }
    }

    // A listings file loaded by the library, enumerated once as Programme
    // items. Texts are decoded from the system code page (Marshal's "ANSI":
    // the Windows code page, UTF-8 on other systems), or with the encoding
    // given. Dispose releases the file.
    public sealed class ListingsReader : IEnumerable<Programme>, IDisposable
    {
        private readonly Encoding encoding;
        private bool open;

        public ListingsReader(string path) : this(path, null) { }

        public ListingsReader(string path, Encoding encoding)
        {
            this.encoding = encoding;
            if (ListingsNative.ListingsOpenFileA(path) != 1)
                throw new ListingsException(Decode(ListingsNative.ListingsGetLastErrorStringA()));
            open = true;
        }

        // Bytes consumed so far; 0 once disposed.
        public int Position
        {
            get { return ListingsNative.ListingsGetCurrentPosition(); }
        }

        // The file's size in bytes, -1 when it could not be had.
        public int Size
        {
            get { return ListingsNative.ListingsGetMaxSize(); }
        }

        public IEnumerator<Programme> GetEnumerator()
        {
            while (open)
            {
                ListingsRecord record = ListingsRecord.Create();
                if (ListingsNative.ListingsReadRecordA(ref record) == 1)
                {
                    yield return new Programme
                    {
                        LineNumber = record.lineNumber,
                        Year = record.start.wYear,
                        Month = record.start.wMonth,
                        Day = record.start.wDay,
                        Hour = record.start.wHour,
                        Minute = record.start.wMinute,
                        Duration = record.duration,
                        Column4 = Decode(record.column4Text),
                        Column5 = Decode(record.column5Text),
                        Column6 = Decode(record.column6Text),
                        Column7 = Decode(record.column7Text),
                    };
                    continue;
                }
                string message = Decode(ListingsNative.ListingsGetLastErrorStringA());
                if (message.Length == 0)
                    yield break;
                yield return new Programme { LineNumber = record.lineNumber, Error = message };
            }
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }

        public void Dispose()
        {
            if (!open)
                return;
            open = false;
            ListingsNative.ListingsCloseFile();
        }

        // A NUL-terminated text of the library's, copied into a string.
        private string Decode(IntPtr text)
        {
            if (encoding == null)
                return Marshal.PtrToStringAnsi(text);
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                length++;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return encoding.GetString(bytes);
        }
    }
}
