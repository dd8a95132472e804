// ListingsReader of the C# binding: the items it yields, Windows-1252, its
// argument checks and errors, one reader per process, and threads. Prints a
// line per failed check and "N passed, N failed".
// Usage: ReaderTest.exe SAMPLE SCRATCH_DIR
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;
using Listings;

internal static class ReaderTest
{
    private static int passed, failed;
    private static string sample, scratch;

    private static void Check(string name, bool ok, object detail = null)
    {
        if (ok)
        {
            passed++;
            return;
        }
        failed++;
        Console.WriteLine("FAIL {0}{1}", name, detail == null ? "" : ": " + detail);
    }

    // Runs action and checks that it throws exactly T.
    private static void Throws<T>(string name, Action action) where T : Exception
    {
        try
        {
            action();
            Check(name, false, "nothing thrown, " + typeof(T).Name + " expected");
        }
        catch (Exception e)
        {
            Check(name, e.GetType() == typeof(T), e.GetType().Name + ": " + e.Message);
        }
    }

    private static string Write(string name, byte[] bytes)
    {
        string path = Path.Combine(scratch, name);
        File.WriteAllBytes(path, bytes);
        return path;
    }

    private static string WriteLine(string name, string line)
    {
        return Write(name, Windows1252Encoding.Instance.GetBytes(line + "\n"));
    }

    private static List<Programme> ReadAll(string path)
    {
        using (var reader = new ListingsReader(path))
            return reader.ToList();
    }

    private static void Items()
    {
        List<Programme> items = ReadAll(sample);
        Check("sample: 503 items", items.Count == 503, items.Count);
        Check("sample: 500 good", items.Count(p => p.Error == null) == 500);
        Programme first = items[0];
        Check("sample: first start", first.Start == new DateTime(2019, 3, 4, 6, 0, 0), first.Start);
        Check("sample: first length", first.Duration == 45 && first.Length == TimeSpan.FromMinutes(45));
        Check("sample: first texts", first.Column4 == "BBC One" && first.Column5 == "Breakfast" &&
                                     first.Column6 == "Signed" && first.Column7 == "");
        Check("sample: bad record", items[40].Error == "Invalid month on line 41" && items[40].LineNumber == 41);

        // Values the library accepts that name no moment of the calendar.
        var cases = new[]
        {
            new { Line = "31/2/2001\t2575\t-30\tA\tB\t\t", Start = (DateTime?)null, Fields = "2001 2 31 25 75" },
            new { Line = "29/2/2004\t2359\t30\tA\tB\t\t", Start = (DateTime?)new DateTime(2004, 2, 29, 23, 59, 0), Fields = "2004 2 29 23 59" },
            new { Line = "29/2/2001\t0000\t30\tA\tB\t\t", Start = (DateTime?)null, Fields = "2001 2 29 0 0" },
        };
        foreach (var c in cases)
        {
            Programme p = ReadAll(WriteLine("one.tsv", c.Line)).Single();
            string fields = string.Format("{0} {1} {2} {3} {4}", p.Year, p.Month, p.Day, p.Hour, p.Minute);
            Check("start of " + c.Line, p.Start == c.Start && fields == c.Fields, p.Start + " " + fields);
        }
        Programme negative = ReadAll(WriteLine("one.tsv", cases[0].Line)).Single();
        Check("negative length", negative.Length == TimeSpan.FromMinutes(-30), negative.Length);
    }

    private static void Decoding()
    {
        string column4 = ReadAll(Write("cafe.tsv", new byte[] {
            (byte)'1', (byte)'/', (byte)'2', (byte)'/', (byte)'2', (byte)'0', (byte)'0', (byte)'1', 9,
            (byte)'1', (byte)'2', (byte)'0', (byte)'0', 9, (byte)'3', (byte)'0', 9,
            (byte)'C', (byte)'a', (byte)'f', 0xE9, (byte)' ', (byte)'T', (byte)'V', 9, (byte)'B', 9, 9, 10,
        })).Single().Column4;
        Check("Caf\\xE9 TV decodes to seven characters", column4 == "Caf\u00e9 TV", column4);

        Encoding cp1252 = Windows1252Encoding.Instance;
        var known = new[] { new { Byte = 0x80, Char = '\u20AC' }, new { Byte = 0x81, Char = '\u0081' },
                            new { Byte = 0x8C, Char = '\u0152' }, new { Byte = 0x9F, Char = '\u0178' },
                            new { Byte = 0xA0, Char = '\u00A0' }, new { Byte = 0xE9, Char = '\u00E9' } };
        foreach (var k in known)
            Check("0x" + k.Byte.ToString("X2"), cp1252.GetString(new[] { (byte)k.Byte }) == k.Char.ToString());
        byte[] every = Enumerable.Range(0, 256).Select(b => (byte)b).ToArray();
        Check("every byte back as itself", cp1252.GetBytes(cp1252.GetString(every)).SequenceEqual(every));
        Check("a character outside the code page", cp1252.GetString(cp1252.GetBytes("\u0100")) == "?");
        string utf8;
        using (var reader = new ListingsReader(Write("utf8.tsv", Encoding.UTF8.GetBytes("1/2/2001\t1200\t30\tCaf\u00e9\tB\t\t\n")),
                                               Encoding.UTF8))
            utf8 = reader.Single().Column4;
        Check("the encoding given", utf8 == "Caf\u00e9", utf8);
    }

    private static void Arguments()
    {
        Throws<ArgumentNullException>("null path", () => new ListingsReader(null));
        Throws<ArgumentNullException>("null encoding", () => new ListingsReader(sample, null));
        string prefix = WriteLine("x", "1/2/2001\t1200\t30\tA\tB\t\t");
        Throws<ArgumentException>("NUL in path", () => new ListingsReader(prefix + "\0y"));
        string missing = Path.Combine(scratch, "missing.tsv");
        try
        {
            new ListingsReader(missing);
            Check("missing file throws", false);
        }
        catch (FileNotFoundException e)
        {
            Check("missing file", e.FileName == missing &&
                                  e.Message == "Couldn't open file \"" + missing + "\": no such file" &&
                                  ListingsException.LibraryMessageOf(e) == "Couldn't open file", e.Message);
        }
        try
        {
            new ListingsReader(scratch);
            Check("directory throws", false);
        }
        catch (ListingsException e)
        {
            Check("directory", e is IOException && e.Path == scratch && e.Reason == "it is a directory" &&
                               e.Message == "Couldn't open file \"" + scratch + "\": it is a directory" &&
                               e.LibraryMessage == "Couldn't open file", e.Message);
        }
        Check("the library free after the failures", ReadAll(sample).Count == 503);
    }

    private static void OneReader()
    {
        List<Programme> expected = ReadAll(sample);
        string other = WriteLine("other.tsv", "1/2/2001\t1200\t30\tA\tB\t\t");
        using (var outer = new ListingsReader(sample))
        {
            IEnumerator<Programme> items = outer.GetEnumerator();
            items.MoveNext();
            Throws<InvalidOperationException>("nested reader", () => new ListingsReader(other).Dispose());
            int count = 1;
            bool same = items.Current.Column5 == expected[0].Column5;
            while (items.MoveNext() && count < 1000)
                same &= items.Current.LineNumber == expected[count++].LineNumber;
            Check("outer reader reads its own file to the end", same && count == 503, count);
        }
        Check("the next reader after the dispose", ReadAll(other).Count == 1);

        // Enumerated once: a second query is an error, not an empty result.
        using (var once = new ListingsReader(sample))
        {
            Check("first query", once.Count() == 503);
            Throws<InvalidOperationException>("second query", () => once.Count());
            Throws<InvalidOperationException>("second foreach", () => { foreach (Programme p in once) { } });
        }

        var reader = new ListingsReader(sample);
        reader.First();
        reader.Dispose();
        reader.Dispose();
        Throws<ObjectDisposedException>("enumerating after dispose", () => reader.First());
        Throws<ObjectDisposedException>("position after dispose", () => Console.Write(reader.Position));

        // The file released past the reader: an error, not the same message
        // for ever.
        using (var released = new ListingsReader(sample))
        {
            ListingsNative.ListingsCloseFile();
            Throws<ListingsException>("file released under the reader", () => released.Take(1000).Count());
        }

        // Never disposed: the finalizer releases it. Made on a thread of its
        // own, so that no stack of a live thread still points to it.
        var forgetting = new Thread(() => new ListingsReader(sample).First());
        forgetting.Start();
        forgetting.Join();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Check("a forgotten reader is finalized", ReadAll(sample).Count == 503);
    }

    private static void Threads()
    {
        // Each read either has the library to itself and gets its own file
        // whole, or is refused at once.
        string[] files = { sample, Write("b.tsv", Encoding.ASCII.GetBytes(string.Concat(
                               Enumerable.Repeat("2/2/2002\t1000\t60\tOther\tFilm\t\t\n", 300)))) };
        int[] counts = { 503, 300 };
        int wrong = 0, whole = 0, refused = 0;
        var threads = new List<Thread>();
        for (int t = 0; t < 2; t++)
        {
            int index = t;
            threads.Add(new Thread(() =>
            {
                for (int i = 0; i < 50; i++)
                {
                    try
                    {
                        List<Programme> items = ReadAll(files[index]);
                        bool own = items.Count == counts[index] &&
                                   items.All(p => p.Error != null || (p.Column4 == "Other") == (index == 1));
                        if (own)
                            Interlocked.Increment(ref whole);
                        else
                            Interlocked.Increment(ref wrong);
                    }
                    catch (InvalidOperationException)
                    {
                        Interlocked.Increment(ref refused);
                    }
                }
            }));
        }
        threads.ForEach(t => t.Start());
        bool finished = threads.All(t => t.Join(60000));
        Check("two threads finish", finished);
        Check("two threads: each read its own file or refused", wrong == 0 && whole + refused == 100 && whole > 0,
              string.Format("{0} whole, {1} refused, {2} wrong", whole, refused, wrong));
    }

    private static int Main(string[] args)
    {
        sample = args[0];
        scratch = args[1];
        Directory.CreateDirectory(scratch);
        Items();
        Decoding();
        Arguments();
        OneReader();
        Threads();
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 ? 0 : 1;
    }
}
