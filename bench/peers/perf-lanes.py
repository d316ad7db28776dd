# CPU samples (1 sample = about 1 ms at 999 Hz) of a perf recording of a start, per time bin and
# lane, then the web process main thread's samples by library. Usage: perf-lanes.py <data> [bin ms]
import collections
import re
import subprocess
import sys

data = sys.argv[1]
bin_ms = float(sys.argv[2]) if len(sys.argv) > 2 else 500
script = subprocess.run(['perf', 'script', '-i', data, '-F', 'comm,pid,tid,time,ip,dso', '-G'],
                        capture_output=True, text=True).stdout
rows = []
for line in script.splitlines():
    m = re.match(r'\s*(.+?)\s+(\d+)/(\d+)\s+([\d.]+):\s+\S+\s+\((.*)\)', line)
    if m:
        rows.append((m.group(1), int(m.group(2)), int(m.group(3)), float(m.group(4)), m.group(5).split('/')[-1]))
if not rows:
    sys.exit('no samples')
main_comm = {pid: comm for comm, pid, tid, _, _ in rows if pid == tid}
# The first process sampled is the application itself.
app = min(rows, key=lambda r: r[3])[1]
t0 = min(r[3] for r in rows)
lanes = ['shell main', 'network', 'web main', 'web JIT', 'IPC receive', 'other']
bins = collections.defaultdict(collections.Counter)
libs = collections.Counter()
for comm, pid, tid, t, dso in rows:
    proc = main_comm.get(pid, comm)
    if comm.startswith('ReceiveQ'):
        lane = 'IPC receive'
    elif pid == app and pid == tid:
        lane = 'shell main'
    elif proc.startswith('WebKitNetwork'):
        lane = 'network'
    elif proc.startswith('WebKitWebProc') and pid == tid:
        lane = 'web main'
        libs['JIT code' if dso.startswith(('jitted', '[JIT')) else dso] += 1
    elif comm.startswith('JITWorker'):
        lane = 'web JIT'
    else:
        lane = 'other'
    bins[int((t - t0) * 1000 // bin_ms)][lane] += 1
print('from ms ' + ''.join(f'{lane:>12s}' for lane in lanes))
for k in range(max(bins) + 1):
    print(f'{int(k * bin_ms):7d} ' + ''.join(f'{bins[k][lane]:12d}' for lane in lanes))
total = collections.Counter()
for b in bins.values():
    total.update(b)
print('total   ' + ''.join(f'{total[lane]:12d}' for lane in lanes))
print('web main by library: ' + ', '.join(f'{k} {v}' for k, v in libs.most_common(8)))
