// A minimal host: loads a listings file through the library and prints each
// programme, or the library's message for each bad record, as
// examples/print_listings.c does. Usage: PrintListings FILE
using System;
using System.Globalization;
using System.IO;
using System.Text;
using Listings;

internal static class PrintListings
{
    private static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: PrintListings FILE");
            return 2;
        }
        // The texts are decoded from Windows-1252 and written back in it, so
        // the file's bytes reach the output unchanged, as the C host prints
        // them.
        Encoding cp1252 = Windows1252Encoding.Instance;
        ListingsReader reader;
        try
        {
            reader = new ListingsReader(args[0]);
        }
        catch (IOException e)
        {
            // The library's own text, as the C host prints it.
            Console.Error.WriteLine("{0}: {1}", args[0], ListingsException.LibraryMessageOf(e));
            return 2;
        }

        int records = 0, errors = 0;
        CultureInfo invariant = CultureInfo.InvariantCulture;
        using (reader)
        using (var output = new StreamWriter(Console.OpenStandardOutput(), cp1252))
        {
            foreach (Programme p in reader)
            {
                if (p.Error == null)
                {
                    output.WriteLine(string.Format(invariant,
                        "{0:D4}-{1:D2}-{2:D2} {3:D2}:{4:D2} {5,4} min  {6} | {7} | {8} | {9}",
                        p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Duration,
                        p.Column4, p.Column5, p.Column6, p.Column7));
                    ++records;
                }
                else
                {
                    output.WriteLine("error: " + p.Error);
                    ++errors;
                }
            }
            output.WriteLine(string.Format(invariant, "{0} records, {1} errors, {2} of {3} bytes read",
                records, errors, reader.Position, reader.Size));
        }
        return errors != 0 ? 1 : 0;
    }
}
