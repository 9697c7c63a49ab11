#!/usr/bin/env python3
"""Writes the two benchmark archives into the folder given (never committed).

- runtime.zip: about 300 MB in about 5,000 files, shaped like a Java runtime:
  one large module image, some native libraries and many small files, with
  content that compresses about as well as theirs (part random, part text).
- sql.zip: three SQL-like dumps of INSERT lines, about 500 MB in all.

Both are streamed to disk entry by entry, so generating them needs little memory.
"""
import os
import random
import sys
import zipfile

MB = 1024 * 1024
rnd = random.Random(20240601)


def corpus(size):
    """Blocks of random bytes between blocks of words, so deflate finds a realistic mix."""
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz_$") for _ in range(rnd.randint(3, 12))) for _ in range(4000)]
    out = bytearray()
    while len(out) < size:
        if rnd.random() < 0.35:
            out += rnd.randbytes(4096)
        else:
            out += b" ".join(rnd.choices(words, k=600))[:4096]
    return bytes(out[:size])


def write_runtime(path):
    pool = corpus(64 * MB)

    def piece(n):
        start = rnd.randrange(0, len(pool) - n)
        return pool[start:start + n]

    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("jdk/release", b'JAVA_VERSION="21.0.4"\n')
        with z.open("jdk/lib/modules", "w") as f:  # the module image, streamed
            for _ in range(120):
                f.write(piece(MB))
        for i in range(40):
            z.writestr(f"jdk/lib/server/lib{i:02d}.so", piece(rnd.randint(500_000, 2_500_000)))
        n = 0
        while n < 4950:
            pkg = f"jdk/legal/mod{n // 50:03d}/" if n % 7 == 0 else f"jdk/include/pkg{n // 100:02d}/"
            z.writestr(f"{pkg}f{n:05d}.dat", piece(int(rnd.expovariate(1 / 26_000)) + 100))
            n += 1


def write_sql(path):
    nomes = ["Ana", "Bruno", "Carla", "Diego", "Eva", "Fabio", "Gisele", "Hugo", "Iara", "Joao"]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for k, tabela in enumerate(["mdfe", "cliente", "produto"]):
            with z.open(f"dump/{k + 1:02d}_{tabela}.sql", "w") as f:
                f.write(f"CREATE TABLE `{tabela}` (id INT PRIMARY KEY, nome VARCHAR(80), valor DECIMAL(12,2), obs TEXT);\n".encode())
                escrito, i = 0, 0
                while escrito < 167 * MB:
                    linhas = []
                    for _ in range(2000):
                        i += 1
                        linhas.append(f"INSERT INTO `{tabela}` VALUES ({i},'{rnd.choice(nomes)} {rnd.randrange(10**6)}',"
                                      f"{rnd.randrange(10**7) / 100:.2f},'obs {rnd.getrandbits(48):012x}');\n")
                    bloco = "".join(linhas).encode()
                    f.write(bloco)
                    escrito += len(bloco)


if __name__ == "__main__":
    pasta = sys.argv[1] if len(sys.argv) > 1 else "bench-data"
    os.makedirs(pasta, exist_ok=True)
    for nome, gerar in (("runtime.zip", write_runtime), ("sql.zip", write_sql)):
        alvo = os.path.join(pasta, nome)
        if not os.path.exists(alvo):
            gerar(alvo + ".part")
            os.replace(alvo + ".part", alvo)
        print(alvo)
