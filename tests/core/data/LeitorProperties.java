import java.io.*;
import java.util.*;

// Independent reader: loads a properties file with java.util.Properties,
// prints every entry as "<hex key> <hex value>" (UTF-16 units, sorted) and
// stores the same table with Properties.store(OutputStream) to a second file.
public class LeitorProperties {
    static String hex(String s) {
        StringBuilder b = new StringBuilder("x");
        for (char c : s.toCharArray()) b.append(String.format("%04X", (int) c));
        return b.toString();
    }
    public static void main(String[] args) throws Exception {
        Properties p = new Properties();
        try (InputStream in = new FileInputStream(args[0])) { p.load(in); }
        TreeMap<String, String> t = new TreeMap<>();
        for (String k : p.stringPropertyNames()) t.put(hex(k), hex(p.getProperty(k)));
        for (Map.Entry<String, String> e : t.entrySet()) System.out.println(e.getKey() + " " + e.getValue());
        try (OutputStream out = new FileOutputStream(args[1])) { p.store(out, "Nortavo Instalador"); }
    }
}
