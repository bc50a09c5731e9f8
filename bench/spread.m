function text = spread(times)
  % The median of TIMES with its min and max, as the benchmarks print them.
  text = sprintf('%.2f [%.2f, %.2f]', median(times), min(times), max(times));
end
