function mapped = is_mapped(file)
  % Whether the process has file mapped, as a loaded library is.
  mapped = ! isempty(strfind(fileread('/proc/self/maps'), [' ' file]));
end
