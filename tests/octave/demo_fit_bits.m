function bits = demo_fit_bits()
  % The bits of a small demo fit (estimates, standard errors, both objective
  % curves), to compare the MEX files of two builds; examples/ must be on the path.
  evalc('r = kernel_demo(0.05, '''');');
  bits = typecast([r.share.estimate(:); r.share.objective(:); r.share.se(:); ...
                   r.mixture.estimate(:); r.mixture.objective(:); r.mixture.se(:)], 'uint64');
end
