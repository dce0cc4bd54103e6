// The UCD's property-file syntax, as the export scripts write it.

// ranges turns sorted code points into [first, last] runs.
export function ranges(points) {
  const out = [];
  for (const cp of points) {
    const last = out[out.length - 1];
    if (last && cp === last[1] + 1) {
      last[1] = cp;
    } else {
      out.push([cp, cp]);
    }
  }
  return out;
}

export const hex = (cp) => cp.toString(16).toUpperCase().padStart(4, '0');

// line writes one data line: "CODE..CODE    ; VALUE # [count]".
export const line = ([first, last], value) => {
  const code = first === last ? hex(first) : `${hex(first)}..${hex(last)}`;
  const count = last - first + 1;
  return `${code.padEnd(14)}; ${value} # [${count}]`;
};
