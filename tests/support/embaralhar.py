#!/usr/bin/env python3
"""Runs every GoogleTest program of a build folder whole, shuffled and twice, each with
the environment and working folder CTest gives its tests, the MariaDB fixture up for
the ones that need it.

    tests/support/embaralhar.py BUILD_DIR [--seed N ...] [--jobs N] [--regex RE] [--sem-rotulo L]

A program is run as CTest runs it (under Wine on the Windows lane, through the build's
emulator). Prints one line a program and run, and the output of those that failed;
exits 1 when one failed."""
import argparse, concurrent.futures, json, os, re, subprocess, sys

ap = argparse.ArgumentParser()
ap.add_argument("build")
ap.add_argument("--seed", type=int, action="append")
ap.add_argument("--jobs", type=int, default=4)
ap.add_argument("--regex", default="")
ap.add_argument("--repeat", type=int, default=2)
ap.add_argument("--timeout", type=int, default=1200)
ap.add_argument("--sem-rotulo", action="append", default=[],
                help="leaves out the tests with a label this matches (a regular expression, as ctest -LE)")
a = ap.parse_args()
seeds = a.seed or [0]

info = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=a.build, check=True,
                                 capture_output=True, text=True).stdout)
programas, fixture = {}, None
for t in info["tests"]:
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    cmd = t.get("command") or []
    if "mariadb" in (props.get("FIXTURES_SETUP") or []):
        fixture = (cmd, props.get("WORKING_DIRECTORY"))
    gtest = [i for i, c in enumerate(cmd) if c.startswith("--gtest_")]
    rotulos = props.get("LABELS") or []
    if (not gtest or not re.search(a.regex, cmd[gtest[0] - 1])
            or any(re.search(r, l) for r in a.sem_rotulo for l in rotulos)):
        continue
    chave = (tuple(cmd[:gtest[0]]), tuple(props.get("ENVIRONMENT") or []), props.get("WORKING_DIRECTORY"))
    programas.setdefault(chave, set()).update(props.get("FIXTURES_REQUIRED") or [])

precisa = any("mariadb" in f for f in programas.values())
if precisa and fixture:
    subprocess.run(fixture[0], cwd=fixture[1], check=True, stdout=subprocess.DEVNULL)

def rodar(chave, seed):
    programa, ambiente, pasta = chave
    env = dict(os.environ)
    env.update(v.split("=", 1) for v in ambiente)
    cmd = list(programa) + ["--gtest_shuffle", f"--gtest_repeat={a.repeat}", f"--gtest_random_seed={seed}"]
    try:
        r = subprocess.run(cmd, cwd=pasta, env=env, capture_output=True, text=True, errors="replace",
                           timeout=a.timeout)
        rc, saida = r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired as e:
        rc, saida = "timeout", str(e.stdout or "") + str(e.stderr or "")
    return chave, seed, rc, saida

falhas = 0
try:
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for chave, seed, rc, saida in ex.map(lambda p: rodar(*p), [(c, s) for s in seeds for c in programas]):
            nome = os.path.basename(chave[0][-1]) + "".join(" " + v for v in chave[1] if not v.startswith("QT_QPA"))
            ok = rc in (0, 77)
            print(f"{'ok  ' if ok else 'FAIL'} {nome} seed={seed} rc={rc}", flush=True)
            if not ok:
                falhas += 1
                print("\n".join(l for l in saida.splitlines()
                                if re.search(r"FAILED|Failure|error|Segmentation|Aborted|Expected|Which is|Value of|Actual|terminate|signal", l, re.I))[-6000:])
finally:
    if precisa and fixture:
        parar = [c if c != "iniciar" else "parar" for c in fixture[0]]
        subprocess.run(parar, cwd=fixture[1], stdout=subprocess.DEVNULL)
sys.exit(1 if falhas else 0)
