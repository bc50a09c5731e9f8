function outs = call_asking(fn, args, nout)
  % Calls fn(args{:}) asking for nout outputs (0: none, the result goes to ans).
  outs = cell(1, nout);
  if (nout == 0)
    fn(args{:});
  else
    [outs{:}] = fn(args{:});
  end
end
